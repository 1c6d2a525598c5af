#pragma once

#include "models/DialogValues.h"
#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The persisted tool and view settings, stored as one JSON record under "Sablecrest.settings".
// Values are kept exactly as stored; the store applies its ranges when it adopts them. The
// defaults below are the program's only ones: the store starts from this record.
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

// Every field of the record with its key, in key order: the one list that the codec and the
// store walk, so a new setting is a field above and a line here.
template <typename Visit>
void forEachPaintAppSetting(Visit&& visit)
{
    visit("brushSize", &PaintAppSettings::brushSize);
    visit("lastCanvasResizeAnchor", &PaintAppSettings::lastCanvasResizeAnchor);
    visit("magicWandMatchPercentage", &PaintAppSettings::magicWandMatchPercentage);
    visit("paintBucketMatchPercentage", &PaintAppSettings::paintBucketMatchPercentage);
    visit("pencilHardness", &PaintAppSettings::pencilHardness);
    visit("primaryColor", &PaintAppSettings::primaryColor);
    visit("secondaryColor", &PaintAppSettings::secondaryColor);
    visit("selectedShape", &PaintAppSettings::selectedShape);
    visit("selectedTool", &PaintAppSettings::selectedTool);
    visit("shapeDrawingMode", &PaintAppSettings::shapeDrawingMode);
    visit("shapeOutlineWidth", &PaintAppSettings::shapeOutlineWidth);
    visit("showsPixelGrid", &PaintAppSettings::showsPixelGrid);
    visit("textAlignment", &PaintAppSettings::textAlignment);
    visit("textBold", &PaintAppSettings::textBold);
    visit("textFontFamily", &PaintAppSettings::textFontFamily);
    visit("textFontSize", &PaintAppSettings::textFontSize);
    visit("textItalic", &PaintAppSettings::textItalic);
    visit("textStrikethrough", &PaintAppSettings::textStrikethrough);
    visit("textUnderline", &PaintAppSettings::textUnderline);
    visit("zoomScale", &PaintAppSettings::zoomScale);
}

namespace PaintAppSettingsCodec {

// Pretty-printed JSON with every key, sorted; nothing when a number is not finite.
std::optional<QByteArray> encode(const PaintAppSettings& settings);

// Missing or null keys take their defaults; a value of the wrong type or an unknown
// enumeration string makes the whole record unreadable (nothing).
std::optional<PaintAppSettings> decode(const QByteArray& json);

}
