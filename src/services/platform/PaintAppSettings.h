#pragma once

#include "models/DialogValues.h"
#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The persisted tool and view settings, stored as one JSON record under "Sablecrest.settings".
// Values are kept exactly as stored; the store applies its ranges when it adopts them.
struct PaintAppSettings {
    PaintTool selectedTool = PaintTool::paintbrush;
    ColorValue primaryColor = ColorValue::black();
    ColorValue secondaryColor = ColorValue::white();
    double brushSize = 5;
    CanvasShape selectedShape = CanvasShape::rectangle;
    ShapeDrawingMode shapeDrawingMode = ShapeDrawingMode::outline;
    double shapeOutlineWidth = 2;
    double pencilHardness = 100;
    double magicWandMatchPercentage = 50;
    double paintBucketMatchPercentage = 50;
    QString textFontFamily = QStringLiteral("Helvetica Neue");
    double textFontSize = 20;
    CanvasTextAlignment textAlignment = CanvasTextAlignment::left;
    bool textBold = false;
    bool textItalic = false;
    bool textUnderline = false;
    bool textStrikethrough = false;
    double zoomScale = 1;
    bool showsPixelGrid = false;
    CanvasAnchor lastCanvasResizeAnchor = CanvasAnchor::left;

    friend bool operator==(const PaintAppSettings&, const PaintAppSettings&) = default;
};

namespace PaintAppSettingsCodec {

// Pretty-printed JSON with every key, sorted; nothing when a number is not finite.
std::optional<QByteArray> encode(const PaintAppSettings& settings);

// Missing or null keys take their defaults; a value of the wrong type or an unknown
// enumeration string makes the whole record unreadable (nothing).
std::optional<PaintAppSettings> decode(const QByteArray& json);

}
