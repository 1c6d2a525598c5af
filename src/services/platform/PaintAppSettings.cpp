#include "services/platform/PaintAppSettings.h"

#include "models/codecs/JsonCodec.h"

namespace {

// Missing or null: the default; anything else must be of the field's type.
template <typename T, typename Read>
void readInto(const JsonValue& value, T& field, Read read)
{
    if (!value.isAbsent())
        field = read(value);
}

double number(const JsonValue& v) { return v.toNumber(); }
bool boolean(const JsonValue& v) { return v.toBool(); }
QString text(const JsonValue& v) { return v.toString(); }
template <typename E>
E enumeration(const JsonValue& v)
{
    return v.toEnum<E>();
}

}

namespace PaintAppSettingsCodec {

std::optional<QByteArray> encode(const PaintAppSettings& s)
{
    JsonWriter w(QStringLiteral("settings"));
    w.beginObject();
    w.key("brushSize").number(s.brushSize);
    w.key("lastCanvasResizeAnchor").enumValue(s.lastCanvasResizeAnchor);
    w.key("magicWandMatchPercentage").number(s.magicWandMatchPercentage);
    w.key("paintBucketMatchPercentage").number(s.paintBucketMatchPercentage);
    w.key("pencilHardness").number(s.pencilHardness);
    w.key("primaryColor");
    JsonCodec::writeColor(w, s.primaryColor);
    w.key("secondaryColor");
    JsonCodec::writeColor(w, s.secondaryColor);
    w.key("selectedShape").enumValue(s.selectedShape);
    w.key("selectedTool").enumValue(s.selectedTool);
    w.key("shapeDrawingMode").enumValue(s.shapeDrawingMode);
    w.key("shapeOutlineWidth").number(s.shapeOutlineWidth);
    w.key("showsPixelGrid").boolean(s.showsPixelGrid);
    w.key("textAlignment").enumValue(s.textAlignment);
    w.key("textBold").boolean(s.textBold);
    w.key("textFontFamily").string(s.textFontFamily);
    w.key("textFontSize").number(s.textFontSize);
    w.key("textItalic").boolean(s.textItalic);
    w.key("textStrikethrough").boolean(s.textStrikethrough);
    w.key("textUnderline").boolean(s.textUnderline);
    w.key("zoomScale").number(s.zoomScale);
    w.endObject();
    return w.finish().toOptional();
}

std::optional<PaintAppSettings> decode(const QByteArray& json)
{
    return readJson(json, QStringLiteral("settings"), [](const JsonValue& root) {
               PaintAppSettings s;
               if (!root.isObject()) {
                   root.failHere(QStringLiteral("is not an object"));
                   return s;
               }
               readInto(root["selectedTool"], s.selectedTool, enumeration<PaintTool>);
               readInto(root["primaryColor"], s.primaryColor, JsonCodec::readColor);
               readInto(root["secondaryColor"], s.secondaryColor, JsonCodec::readColor);
               readInto(root["brushSize"], s.brushSize, number);
               readInto(root["selectedShape"], s.selectedShape, enumeration<CanvasShape>);
               readInto(root["shapeDrawingMode"], s.shapeDrawingMode, enumeration<ShapeDrawingMode>);
               readInto(root["shapeOutlineWidth"], s.shapeOutlineWidth, number);
               readInto(root["pencilHardness"], s.pencilHardness, number);
               readInto(root["magicWandMatchPercentage"], s.magicWandMatchPercentage, number);
               readInto(root["paintBucketMatchPercentage"], s.paintBucketMatchPercentage, number);
               readInto(root["textFontFamily"], s.textFontFamily, text);
               readInto(root["textFontSize"], s.textFontSize, number);
               readInto(root["textAlignment"], s.textAlignment, enumeration<CanvasTextAlignment>);
               readInto(root["textBold"], s.textBold, boolean);
               readInto(root["textItalic"], s.textItalic, boolean);
               readInto(root["textUnderline"], s.textUnderline, boolean);
               readInto(root["textStrikethrough"], s.textStrikethrough, boolean);
               readInto(root["zoomScale"], s.zoomScale, number);
               readInto(root["showsPixelGrid"], s.showsPixelGrid, boolean);
               readInto(root["lastCanvasResizeAnchor"], s.lastCanvasResizeAnchor, enumeration<CanvasAnchor>);
               return s;
           })
        .toOptional();
}

}
