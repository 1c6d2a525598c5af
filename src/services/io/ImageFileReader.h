#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class PixelCache;

// Reads a raster image file (any format Qt's image plugins and ours read) into an incoming
// image: PNG bytes of its pixels and its pixel size. The size is checked from the file's
// header against CanvasLimits before a pixel is decoded, so a hostile header never makes
// the program allocate what it declares.
namespace ImageFileReader {

// The description used when the file holds no image the program can read.
QString unreadableDescription();

// The image in the file at the local path, with no source position; a Failure with a
// user-facing description when the file cannot be read, does not decode, or is too large.
// Only regular files are opened: a pipe or a device is refused without blocking, and so is a
// file larger than any image the program accepts. A missing file, or one that cannot be
// opened, fails with unreadableDescription(). With `pixels`, the image's PNG is made through it,
// which keeps the decoded image for the first paint.
Result<PastedImage> read(const QString& path, PixelCache* pixels = nullptr);

// The markup of a vector image file, for the vector import. Failures as for read().
Result<QByteArray> readVectorMarkup(const QString& path);

// The same for an encoded image held in memory (dropped or pasted bytes).
Result<PastedImage> decode(QByteArray bytes);

// The pixels of an encoded image held in memory, with the same checks and descriptions.
Result<QImage> decodeImage(QByteArray bytes);

}
