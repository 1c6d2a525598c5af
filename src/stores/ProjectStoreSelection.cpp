#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// Where floating pixels sit: the pixel selection's rectangle, else their own size at the origin.
QRectF floatingPlacement(const PaintProject& project)
{
    if (project.pixelSelection) {
        const PixelSelection& s = *project.pixelSelection;
        return QRectF(s.x, s.y, s.width, s.height);
    }
    return QRectF(0, 0, project.floatingSelection->width, project.floatingSelection->height);
}

// The placement standardized and snapped to whole pixels (halves away from zero), at least one
// pixel each way, so that a merge lands on the same pixels the canvas showed.
QRectF mergeRect(const QRectF& placement)
{
    const QRectF r = placement.normalized();
    const double width = std::max(std::round(r.width()), 1.0);
    const double height = std::max(std::round(r.height()), 1.0);
    return QRectF(std::round(r.x()), std::round(r.y()), width, height);
}

}

std::optional<PixelSelection> ProjectStore::activeSelection(const PaintProject& project) const
{
    if (project.pixelSelection)
        return project.pixelSelection;
    if (project.floatingSelection)
        return PixelSelection{0, 0, project.floatingSelection->width, project.floatingSelection->height, std::nullopt};
    if (project.isCanvasSelected)
        return PixelSelection{0, 0, project.canvasWidth, project.canvasHeight, std::nullopt};
    return std::nullopt;
}

bool ProjectStore::commitFloatingSelectionIfNeeded(int projectIndex, bool recordsHistory)
{
    if (projectIndex < 0 || size_t(projectIndex) >= openProjects_.size())
        return false;
    if (!openProjects_[size_t(projectIndex)].floatingSelection)
        return false;
    const QUuid projectID = openProjects_[size_t(projectIndex)].id;
    announceProjectChange(projectID);
    // The canvas may have finished its work on the announcement; look everything up again.
    const std::optional<int> index = this->projectIndex(projectID);
    if (!index || !openProjects_[size_t(*index)].floatingSelection)
        return false;

    PaintProject project = openProjects_[size_t(*index)];
    const FloatingPixelSelection& floating = *project.floatingSelection;
    PaintLayer* const layer = project.layer(floating.layerID);
    if (!layer)
        return false;
    const Result<QImage> floatingImage = pixels().decodeChecked(floating.pngData);
    if (!floatingImage) {
        reportFailedEdit(QStringLiteral("Drop Selection"),
                         floatingImage.failure().kind == FailureKind::outOfMemory
                             ? LayerRasterService::EditOutcome::outOfMemory()
                             : Failure{QStringLiteral("the selected pixels could not be read")});
        return false;
    }
    // Only the rows the pixels land on change. A layer whose own bytes do not decode keeps them:
    // merging over a blank would lose them.
    const LayerRasterService::EditOutcome merged = LayerRasterService::drawOnLayer(
        pixels(), *floatingImage, *layer, project.canvasWidth, project.canvasHeight, mergeRect(floatingPlacement(project)));
    if (merged.failure()) {
        reportFailedEdit(QStringLiteral("Drop Selection"), *merged.failure());
        return false;
    }

    project.floatingSelection.reset();
    project.isCanvasSelected = false;
    project.pixelSelection.reset();
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));

    if (recordsHistory)
        recordFloatingMerge(projectID);
    return true;
}

void ProjectStore::recordFloatingMerge(const QUuid& projectID)
{
    const std::optional<int> index = projectIndex(projectID);
    if (!index || histories_.selects(projectID, openProjects_[size_t(*index)]))
        return;
    setStatusMessage(QStringLiteral("Dropped selection"));
    recordHistory(projectID, QStringLiteral("Drop Selection"), QStringLiteral("selection.pin.in.out"));
}
