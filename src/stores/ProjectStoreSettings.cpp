#include "stores/ProjectStore.h"

#include "services/io/AppPersistenceService.h"
#include "stores/ProjectStoreInternal.h"

#include <cmath>

using ProjectStoreInternal::clamped;

template <typename T>
void ProjectStore::assignSetting(T& field, T value, void (ProjectStore::*changed)())
{
    field = std::move(value);
    emit(this->*changed)();
    persistSettings();
}

void ProjectStore::setSelectedTool(PaintTool value) { assignSetting(selectedTool_, value, &ProjectStore::selectedToolChanged); }
void ProjectStore::setPrimaryColor(ColorValue value) { assignSetting(primaryColor_, value, &ProjectStore::primaryColorChanged); }
void ProjectStore::setSecondaryColor(ColorValue value) { assignSetting(secondaryColor_, value, &ProjectStore::secondaryColorChanged); }
void ProjectStore::setBrushSize(double value) { assignSetting(brushSize_, value, &ProjectStore::brushSizeChanged); }
void ProjectStore::setSelectedShape(CanvasShape value) { assignSetting(selectedShape_, value, &ProjectStore::selectedShapeChanged); }
void ProjectStore::setShapeDrawingMode(ShapeDrawingMode value) { assignSetting(shapeDrawingMode_, value, &ProjectStore::shapeDrawingModeChanged); }
void ProjectStore::setShapeOutlineWidth(double value) { assignSetting(shapeOutlineWidth_, value, &ProjectStore::shapeOutlineWidthChanged); }
void ProjectStore::setPencilHardness(double value) { assignSetting(pencilHardness_, value, &ProjectStore::pencilHardnessChanged); }
void ProjectStore::setMagicWandMatchPercentage(double value) { assignSetting(magicWandMatchPercentage_, value, &ProjectStore::magicWandMatchPercentageChanged); }
void ProjectStore::setPaintBucketMatchPercentage(double value) { assignSetting(paintBucketMatchPercentage_, value, &ProjectStore::paintBucketMatchPercentageChanged); }
void ProjectStore::setTextFontFamily(QString value) { assignSetting(textFontFamily_, std::move(value), &ProjectStore::textFontFamilyChanged); }
void ProjectStore::setTextFontSize(double value) { assignSetting(textFontSize_, value, &ProjectStore::textFontSizeChanged); }
void ProjectStore::setTextAlignment(CanvasTextAlignment value) { assignSetting(textAlignment_, value, &ProjectStore::textAlignmentChanged); }
void ProjectStore::setTextBold(bool value) { assignSetting(textBold_, value, &ProjectStore::textBoldChanged); }
void ProjectStore::setTextItalic(bool value) { assignSetting(textItalic_, value, &ProjectStore::textItalicChanged); }
void ProjectStore::setTextUnderline(bool value) { assignSetting(textUnderline_, value, &ProjectStore::textUnderlineChanged); }
void ProjectStore::setTextStrikethrough(bool value) { assignSetting(textStrikethrough_, value, &ProjectStore::textStrikethroughChanged); }
void ProjectStore::setZoomScale(double value) { assignSetting(zoomScale_, value, &ProjectStore::zoomScaleChanged); }
void ProjectStore::setShowsPixelGrid(bool value) { assignSetting(showsPixelGrid_, value, &ProjectStore::showsPixelGridChanged); }
void ProjectStore::setLastCanvasResizeAnchor(CanvasAnchor value) { assignSetting(lastCanvasResizeAnchor_, value, &ProjectStore::lastCanvasResizeAnchorChanged); }

void ProjectStore::persistSettings()
{
    if (!persistenceEnabled_ || isRestoringSettings_)
        return;
    PaintAppSettings record;
    record.selectedTool = selectedTool_;
    record.primaryColor = primaryColor_;
    record.secondaryColor = secondaryColor_;
    record.brushSize = brushSize_;
    record.selectedShape = selectedShape_;
    record.shapeDrawingMode = shapeDrawingMode_;
    record.shapeOutlineWidth = shapeOutlineWidth_;
    record.pencilHardness = pencilHardness_;
    record.magicWandMatchPercentage = magicWandMatchPercentage_;
    record.paintBucketMatchPercentage = paintBucketMatchPercentage_;
    record.textFontFamily = textFontFamily_;
    record.textFontSize = textFontSize_;
    record.textAlignment = textAlignment_;
    record.textBold = textBold_;
    record.textItalic = textItalic_;
    record.textUnderline = textUnderline_;
    record.textStrikethrough = textStrikethrough_;
    record.zoomScale = zoomScale_;
    record.showsPixelGrid = showsPixelGrid_;
    record.lastCanvasResizeAnchor = lastCanvasResizeAnchor_;
    AppPersistenceService::saveSettings(record);
}

void ProjectStore::restoreSettings()
{
    const PaintAppSettings stored = AppPersistenceService::loadSettings();

    // Each assignment announces its change; the record is written once at the end, with the
    // adopted values, instead of once per setting.
    isRestoringSettings_ = true;
    const bool legacyShapeTool = stored.selectedTool == PaintTool::rectangle || stored.selectedTool == PaintTool::ellipse;
    setSelectedTool(legacyShapeTool ? PaintTool::shapes : stored.selectedTool);
    setPrimaryColor(stored.primaryColor);
    setSecondaryColor(stored.secondaryColor);
    setBrushSize(clamped(stored.brushSize, 1, 512));
    setSelectedShape(stored.selectedShape);
    setShapeDrawingMode(stored.shapeDrawingMode);
    // std::round rounds halves away from zero.
    setShapeOutlineWidth(clamped(std::round(stored.shapeOutlineWidth), 1, 32));
    setPencilHardness(clamped(stored.pencilHardness, 0, 100));
    setMagicWandMatchPercentage(clamped(stored.magicWandMatchPercentage, 0, 100));
    setPaintBucketMatchPercentage(clamped(stored.paintBucketMatchPercentage, 0, 100));
    setTextFontFamily(availableTextFontFamilies().contains(stored.textFontFamily) ? stored.textFontFamily
                                                                                   : defaultTextFontFamily());
    setTextFontSize(clamped(stored.textFontSize, 1, 512));
    setTextAlignment(stored.textAlignment);
    setTextBold(stored.textBold);
    setTextItalic(stored.textItalic);
    setTextUnderline(stored.textUnderline);
    setTextStrikethrough(stored.textStrikethrough);
    setZoomScale(clamped(stored.zoomScale, 0.1, 64));
    setShowsPixelGrid(stored.showsPixelGrid);
    setLastCanvasResizeAnchor(stored.lastCanvasResizeAnchor);
    isRestoringSettings_ = false;
    persistSettings();
}
