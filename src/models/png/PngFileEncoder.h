#pragma once

#include "models/png/PngData.h"

#include <QImage>

#include <optional>

// PNG for files the user keeps: an exported image, the PNG inside an exported SVG, the layers of
// a saved package. The history's encoder (PngEncoder's defaults) is made for speed, matching
// runs only; these are deflated by zlib with distance matches, strip by strip on several
// threads as that one does, and each strip keeps whichever filtering came out smaller: one
// chosen row by row, or none (which flat artwork and text often prefer).
namespace PngFileEncoder {

struct Options {
    int level = 9;                // zlib's
    int stripBytes = 512 * 1024;  // unfiltered bytes per strip, at least one row
    bool reduceColorType = true;  // grey, palette and lower bit depths where the pixels allow

    friend bool operator==(const Options&, const Options&) = default;
};

// The image (converted to premultiplied ARGB32 first when needed) in the smallest colour type
// that holds it exactly (see PngColorTypes): it decodes back to the very premultiplied pixels.
// Only the deflating is split into strips: every row is filtered against the row above it, as a
// file read in one stream may be (a strip's first row looking up costs strips of wide photographs
// and textures a tenth of their size otherwise), so the file is not in the strip layout that our
// decoder splits. Nothing for a null image or when zlib fails.
std::optional<PngData> encode(const QImage& image, const Options& options = {});

// A layer's PNG as a package holds it. PNGs our encoder made stay RGB or RGBA in its strip layout
// (the history's encoder and decoder work with nothing else); each strip whose runs show that
// distance matches pay is deflated again, zlib at most at the level, and the smaller kept, every
// other strip's bytes are kept as they are. Decodes to the same pixels as png. Any other PNG, or
// one whose strips do not read back cleanly, comes back unchanged. zlib's default level, not its
// best: a save waits for this, and on flat layers the best level costs four times as long for
// some five per cent.
PngData compactLayer(const PngData& png, int level = 6);

}
