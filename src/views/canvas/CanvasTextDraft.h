#pragma once

#include "models/PaintProject.h"
#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QSizeF>
#include <QString>
#include <QUuid>

// Text being typed on the canvas, with its own copy of the text settings; drawn into its layer
// only when committed. Never stored with the project.
struct CanvasTextDraft {
    QUuid id;
    QString text;
    // Top-left corner of the text area, whole canvas pixels.
    CanvasPoint point;
    // The layer that was selected when the draft opened; the commit draws into it and no other.
    QUuid layerID;
    ColorValue color;
    QString fontFamily;
    bool isBold = false;
    bool isItalic = false;
    bool isUnderlined = false;
    bool isStruckThrough = false;
    CanvasTextAlignment alignment = CanvasTextAlignment::left;
    double fontSize = 20;
    // Whole canvas pixels, at least 1 x 1, never past the canvas's right or bottom edge.
    QSizeF textBoxSize;

    friend bool operator==(const CanvasTextDraft&, const CanvasTextDraft&) = default;
};

// Which sides a text-area resize handle moves.
enum class TextDraftResizeAxis {
    horizontal,
    vertical,
    both,
};

namespace CanvasTextDraftGeometry {

// Rounds halves away from zero.
double rounded(double value);
// The box a new draft asks for at a font size: 8 x 3 font sizes, at least 160 x 60.
QSizeF requestedTextBoxSize(double fontSize);
// A box size limited to the room right of and below the point: at least 48 x 32 where the
// canvas leaves that much room, never past the right or bottom edge, at least 1 x 1, whole.
QSizeF clampedTextBoxSize(QSizeF size, CanvasPoint at, double canvasWidth, double canvasHeight);
// A corner that keeps a box of the size on the canvas; a box larger than the canvas sticks to
// the left or top edge. Whole pixels.
CanvasPoint clampedTextPoint(CanvasPoint point, QSizeF textBoxSize, double canvasWidth, double canvasHeight);

}
