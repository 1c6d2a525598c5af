#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "services/platform/UserQuestions.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

// Vector images come in as bitmaps: the image's natural size is read from its markup, the
// user picks a raster size in the "Import SVG" dialog, and the image is drawn at that size.
namespace SVGImportService {

// The image rasterised at the size the user chose in the size dialog, put to `questions`, with
// no source position; nothing when the user cancels the dialog. A Failure, with a description for the status line,
// when the bytes make no image, its natural size is not positive, drawing fails, or the
// natural or chosen size is past the canvas size limit (refused, never allocated). No
// dialog is shown for bytes that make no image or a size that is refused at once.
Result<std::optional<PastedImage>> pastedImage(const QByteArray& svgData, UserQuestions& questions);

// The natural size as the markup states it: the first "width" and "height" attributes when
// both are positive, else the view box's size when positive, else the fallback. Units are
// not converted ("100mm" reads as 100).
QSizeF naturalSize(const QByteArray& svgData, QSizeF fallback);

// The image drawn, stretched, into w × h pixels, each side rounded (halves away from zero)
// and at least 1; nothing when the markup does not render or the bitmap cannot be made.
// Callers check the size against the canvas limit first.
std::optional<PastedImage> rasterizedPastedImage(const QByteArray& svgData, double width, double height);

}
