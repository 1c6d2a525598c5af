#pragma once

#include "models/PaintProject.h"
#include "raster/LayerEdit.h"
#include "models/ToolVocabulary.h"

#include <QFont>
#include <QSizeF>
#include <QString>

class PixelCache;

// Committed text of the text tool becomes layer pixels.
namespace LayerRasterService {

// Draws the text into the layer: the box's top-left corner is the point, lines wrap at the
// box width and are aligned within it, and whatever extends past the box is clipped. Drawn
// source-over, antialiased, over the layer's pixels. Sizes are canvas pixels. Only the rows
// of the box are copied and stored. Done when the layer's PNG was replaced; nothing to do (layer
// untouched) when nothing would be drawn (empty text, a box without area); a failure (layer
// untouched) when the layer's PNG does not decode or memory runs out.
EditOutcome drawText(PixelCache& cache, const QString& text, PaintLayer& layer, double canvasWidth,
                     double canvasHeight, CanvasPoint at, const ColorValue& color, const QString& fontFamily,
                     bool isBold, bool isItalic, bool isUnderlined, bool isStruckThrough,
                     CanvasTextAlignment alignment, QSizeF textBoxSize, double fontSize);

namespace detail {

// The font the text tool draws with, for a device of the given logical DPI so that its
// pixel size is exactly pixelSize (fractions kept). A family that is not installed, and no
// installed font's full name, falls back to the family fontconfig picks for "sans-serif".
QFont textFont(const QString& family, bool isBold, bool isItalic, double pixelSize, int deviceDpi);

// Where the text tool's lines sit within the box's width, in the drawing and in the editor.
Qt::Alignment textAlignment(CanvasTextAlignment alignment);

// The family fontconfig resolves for "sans-serif".
QString defaultSansSerifFamily();

}
}
