#pragma once

#include "models/png/ZlibStrips.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Deflating one strip of a file's PNG (see PngFileEncoder) every way worth trying, keeping the
// smallest. Each way's data continues the stream of the strips before it, as a strip of
// PngEncoder's layout does.
namespace PngStripTrials {

struct Rows {
    const std::uint8_t* samples = nullptr; // unfiltered rows, one after another
    int count = 0;
    std::size_t rowBytes = 0;
    int filterBytes = 1; // the unit of PNG's filters: bytes per pixel, at least one
    // The rows filtered row by row (each after its filter byte) when they are at hand already,
    // as a strip inflated from the history's encoding holds them; else null.
    const std::uint8_t* rowByRow = nullptr;
    // The unfiltered row above the first, for a strip whose first row may look up at it (a file
    // that is not read strip by strip); null: the first row looks at no row above.
    const std::uint8_t* above = nullptr;
};

// How a strip is deflated by zlib.
struct Zlib {
    ZlibStrips::Settings settings;
    bool tryFiltered = false; // Z_FILTERED as well as the settings' strategy, whichever a sample favours
};

struct Settings {
    // zlib's settings; nothing: the rows filtered row by row are coded by the run-length coder
    // (PngEncoder's) first, so that a photograph's strip comes out no larger than the history's
    // encoder makes it, and zlib goes on as far as worthwhile() says, at bestLevel at most.
    std::optional<Zlib> zlib;
    int bestLevel = 9;
    // Deflate whole only the filtering that a few blocks of lines spread over the strip show to
    // be smaller, not both: half zlib's work, for a save that waits for it. (zlib's strategy,
    // where two are worth trying, is always chosen so.)
    bool chooseFromSample = false;
};

struct Deflated {
    std::vector<std::uint8_t> data; // raw deflate of the filtered rows
    std::uint32_t adler = 1;        // Adler-32 of the filtered rows
    std::size_t rawLength = 0;      // their length, filter bytes included
};

// The strip's rows filtered row by row and not at all, each deflated by zlib (and by the runs
// coder, see Settings), the smallest kept. Nothing when zlib fails.
std::optional<Deflated> smallest(const Rows& rows, bool last, const Settings& settings);

// zlib as a strip is worth it, from what runs alone make of its rows filtered row by row:
// runsBytes of rawBytes. Flat strips (text, diagrams) get bestLevel, at level 9 with its chains
// capped; strips that runs leave larger (gradients, skies, wood grain) zlib's default level at
// most, with short matches left out (Z_FILTERED) too where a sample shows that codes them
// better; strips that runs leave sampledShare of their size or more (photographs, noise) get
// that only when a sample of their first rows (sample: sampleSize bytes, at most sampleBytes, of
// them filtered row by row; read only then) shows that matches at a distance pay, as repeated
// textures do. Nothing: the runs are as good.
inline constexpr std::size_t sampleBytes = 32 * 1024;
inline constexpr double sampledShare = 0.4;
std::optional<Zlib> worthwhile(std::size_t runsBytes, std::size_t rawBytes, const std::uint8_t* sample,
                               std::size_t sampleSize, int bestLevel);

// The Adler-32 of a whole stream after one part of it, of the same length with bytesAfter bytes
// following it, changed from oldPart's content to newPart's (each part's own Adler-32).
std::uint32_t replacedInAdler(std::uint32_t whole, std::uint32_t oldPart, std::uint32_t newPart, std::uint64_t bytesAfter);

}
