/*
 * Loads the tool settings, brings them into range and passes the record on to be saved. Whether
 * persistence is on is held only by writer_: without one, persist and flush do nothing.
 */
#include "stores/parts/ToolSettings.h"

#include "services/io/AppPersistenceService.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStoreInternal.h"

#include <cmath>

using ProjectStoreInternal::clamped;

ToolSettings::ToolSettings(bool persistenceEnabled)
{
    if (persistenceEnabled)
        writer_ = std::make_unique<UserDefaults::DeferredWriter>();
}

// Defined here, where DeferredWriter is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
ToolSettings::~ToolSettings() = default;

void ToolSettings::persist()
{
    if (writer_)
        AppPersistenceService::saveSettings(record_, *writer_);
}

void ToolSettings::flush()
{
    if (writer_)
        writer_->flush();
}

void ToolSettings::restoreSettings(const QStringList& installedFontFamilies, const QString& defaultFontFamily)
{
    PaintAppSettings adopted = AppPersistenceService::loadSettings();
    // A stored rectangle or ellipse is taken up as the shapes tool.
    if (adopted.selectedTool == PaintTool::rectangle || adopted.selectedTool == PaintTool::ellipse)
        adopted.selectedTool = PaintTool::shapes;
    // Values out of range move to the nearer end: 700 becomes 512, 0 becomes 1. The outline width
    // below is rounded first, so 0.4 gives 0 and then 1.
    adopted.brushSize = clamped(adopted.brushSize, 1, 512);
    // std::round rounds halves away from zero.
    adopted.shapeOutlineWidth = clamped(std::round(adopted.shapeOutlineWidth), 1, 32);
    adopted.pencilHardness = clamped(adopted.pencilHardness, 0, 100);
    adopted.magicWandMatchPercentage = clamped(adopted.magicWandMatchPercentage, 0, 100);
    adopted.paintBucketMatchPercentage = clamped(adopted.paintBucketMatchPercentage, 0, 100);
    if (!installedFontFamilies.contains(adopted.textFontFamily))
        adopted.textFontFamily = defaultFontFamily;
    adopted.textFontSize = clamped(adopted.textFontSize, 1, 512);
    adopted.zoomScale = clamped(adopted.zoomScale, 0.1, 64);
    record_ = std::move(adopted);
    // The record is written back once, with the adopted values.
    persist();
}
