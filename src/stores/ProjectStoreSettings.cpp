/*
 * Setters for the paint settings, which keep no state of their own. Each one pairs a
 * PaintAppSettings field with the store signal that announces it, and assignSetting passes both to
 * settings_.assign along with the new value. The signal travels as a callback, so it fires when
 * settings_.assign runs it and not from the setter. Nothing here limits a value: zoom-to-fit, for
 * example, clamps its scale to 0.1 to 64 before it calls setZoomScale. persistSettings and
 * flushSettings forward to the same settings_ object.
 */
#include "stores/ProjectStore.h"

// T is deduced from the field and from the value, so the two types must match exactly: an int
// passed for a double field does not compile. The body is in this source file, so setters that use
// it belong here too.
template <typename T>
void ProjectStore::assignSetting(T PaintAppSettings::*field, T value, void (ProjectStore::*changed)())
{
    // The parentheses around this->*changed are needed, because a call binds tighter than ->*.
    settings_.assign(field, std::move(value), [this, changed] { emit(this->*changed)(); });
}

void ProjectStore::setSelectedTool(PaintTool value) { assignSetting(&PaintAppSettings::selectedTool, value, &ProjectStore::selectedToolChanged); }
void ProjectStore::setPrimaryColor(ColorValue value) { assignSetting(&PaintAppSettings::primaryColor, value, &ProjectStore::primaryColorChanged); }
void ProjectStore::setSecondaryColor(ColorValue value) { assignSetting(&PaintAppSettings::secondaryColor, value, &ProjectStore::secondaryColorChanged); }
void ProjectStore::setBrushSize(double value) { assignSetting(&PaintAppSettings::brushSize, value, &ProjectStore::brushSizeChanged); }
void ProjectStore::setSelectedShape(CanvasShape value) { assignSetting(&PaintAppSettings::selectedShape, value, &ProjectStore::selectedShapeChanged); }
void ProjectStore::setShapeDrawingMode(ShapeDrawingMode value) { assignSetting(&PaintAppSettings::shapeDrawingMode, value, &ProjectStore::shapeDrawingModeChanged); }
void ProjectStore::setShapeOutlineWidth(double value) { assignSetting(&PaintAppSettings::shapeOutlineWidth, value, &ProjectStore::shapeOutlineWidthChanged); }
void ProjectStore::setPencilHardness(double value) { assignSetting(&PaintAppSettings::pencilHardness, value, &ProjectStore::pencilHardnessChanged); }
void ProjectStore::setMagicWandMatchPercentage(double value) { assignSetting(&PaintAppSettings::magicWandMatchPercentage, value, &ProjectStore::magicWandMatchPercentageChanged); }
void ProjectStore::setPaintBucketMatchPercentage(double value) { assignSetting(&PaintAppSettings::paintBucketMatchPercentage, value, &ProjectStore::paintBucketMatchPercentageChanged); }
// Taken by value and moved on, so a caller's temporary string is handed over without another copy
// here.
void ProjectStore::setTextFontFamily(QString value) { assignSetting(&PaintAppSettings::textFontFamily, std::move(value), &ProjectStore::textFontFamilyChanged); }
void ProjectStore::setTextFontSize(double value) { assignSetting(&PaintAppSettings::textFontSize, value, &ProjectStore::textFontSizeChanged); }
void ProjectStore::setTextAlignment(CanvasTextAlignment value) { assignSetting(&PaintAppSettings::textAlignment, value, &ProjectStore::textAlignmentChanged); }
void ProjectStore::setTextBold(bool value) { assignSetting(&PaintAppSettings::textBold, value, &ProjectStore::textBoldChanged); }
void ProjectStore::setTextItalic(bool value) { assignSetting(&PaintAppSettings::textItalic, value, &ProjectStore::textItalicChanged); }
void ProjectStore::setTextUnderline(bool value) { assignSetting(&PaintAppSettings::textUnderline, value, &ProjectStore::textUnderlineChanged); }
void ProjectStore::setTextStrikethrough(bool value) { assignSetting(&PaintAppSettings::textStrikethrough, value, &ProjectStore::textStrikethroughChanged); }
void ProjectStore::setZoomScale(double value) { assignSetting(&PaintAppSettings::zoomScale, value, &ProjectStore::zoomScaleChanged); }
void ProjectStore::setShowsPixelGrid(bool value) { assignSetting(&PaintAppSettings::showsPixelGrid, value, &ProjectStore::showsPixelGridChanged); }
void ProjectStore::setLastCanvasResizeAnchor(CanvasAnchor value) { assignSetting(&PaintAppSettings::lastCanvasResizeAnchor, value, &ProjectStore::lastCanvasResizeAnchorChanged); }

void ProjectStore::persistSettings()
{
    settings_.persist();
}

void ProjectStore::flushSettings()
{
    settings_.flush();
}
