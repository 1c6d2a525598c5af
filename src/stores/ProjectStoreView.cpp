/*
 * View state of the store: option lists for shapes and text, viewport geometry, the cursor's pixel
 * and zoom-to-fit. A fit can be asked for before the viewport has a size; the project's id then
 * stays in pendingZoomToFitProjectID_, and each report of the viewport or a changed clear area
 * tries again until a fit succeeds.
 */
#include "stores/ProjectStore.h"

#include "stores/ProjectStoreInternal.h"
#include "support/FontFamilyNames.h"

#include <QCollator>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace {

// Room kept around the fitted canvas, in total per axis: in the viewport, and between the
// canvas and the panels around the viewport's clear area.
constexpr double zoomToFitMargin = 180;
constexpr double clearAreaFitMargin = 36;

}

const std::vector<double>& ProjectStore::availableShapeOutlineWidths()
{
    static const std::vector<double> widths = [] {
        std::vector<double> values;
        for (int width = 1; width <= 32; ++width)
            values.push_back(width);
        return values;
    }();
    return widths;
}

// QFontDatabase needs the QGuiApplication, so the first call must come after it is made. Fonts
// installed later do not appear in this run.
const QStringList& ProjectStore::availableTextFontFamilies()
{
    // Asking fontconfig for every family takes a while; the list is read once per run.
    static const QStringList families = [] {
        QStringList list = FontFamilyNames::withoutFoundries(QFontDatabase::families());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(list.begin(), list.end(),
                  [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return list;
    }();
    return families;
}

// Falls back in order: the preferred family, the one the system resolves for sans-serif, the first
// in the list, and a fixed name only when the list is empty.
const QString& ProjectStore::defaultTextFontFamily()
{
    static const QString family = [] {
        const QStringList& families = availableTextFontFamilies();
        const QString preferred = QStringLiteral("Helvetica Neue");
        if (families.contains(preferred))
            return preferred;
        QFont sansSerif(QStringLiteral("sans-serif"));
        sansSerif.setStyleHint(QFont::SansSerif);
        // QFontInfo gives the family really matched, not the one asked for. It is still looked up,
        // since the list's names have been stripped of foundries.
        const QString resolved = QFontInfo(sansSerif).family();
        if (families.contains(resolved))
            return resolved;
        if (!families.isEmpty())
            return families.first();
        return QStringLiteral("Helvetica");
    }();
    return family;
}

void ProjectStore::setCanvasViewportSize(QSizeF size)
{
    canvasViewportSize_ = size;
    emit canvasViewportSizeChanged();
    if (pendingZoomToFitProjectID_ == activeProjectID_)
        performZoomToFitCanvas(false);
}

void ProjectStore::setCanvasClearArea(QRectF area)
{
    if (area == canvasClearArea_)
        return;
    canvasClearArea_ = area;
    // Panels placed after the viewport's first report still shape the first fit.
    if (pendingZoomToFitProjectID_ == activeProjectID_)
        performZoomToFitCanvas(false);
}

// Floors rather than truncates: x = -0.3 becomes pixel -1, not 0, so a point just left of the
// canvas is not taken for its first column. No point clears the position.
void ProjectStore::setCanvasCursorPosition(std::optional<QPointF> point)
{
    std::optional<CanvasPoint> pixel;
    if (point)
        pixel = CanvasPoint{std::floor(point->x()), std::floor(point->y())};
    // Runs for every pointer movement: moving within one pixel publishes nothing.
    if (pixel == canvasCursorPosition_)
        return;
    canvasCursorPosition_ = pixel;
    emit canvasCursorPositionChanged();
}

// Returns false, leaving a pending request in place, without an active project or a viewport size.
// Example: a 1180 x 780 viewport leaves 1000 x 600, so a 2000 x 1000 canvas gets min(0.5, 0.6) =
// 0.5; a clear area 836 wide and 700 high cuts the width to 800 and the zoom to 0.4.
bool ProjectStore::performZoomToFitCanvas(bool updatesStatus)
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return false;
    // Written as a negated comparison so that NaN is refused too.
    if (!(canvasViewportSize_.width() > 0) || !(canvasViewportSize_.height() > 0))
        return false;
    const PaintProject& project = openProjects_[size_t(*index)];
    double availableWidth = std::max(canvasViewportSize_.width() - zoomToFitMargin, 1.0);
    double availableHeight = std::max(canvasViewportSize_.height() - zoomToFitMargin, 1.0);
    // Nor under a panel: on a short or narrow workspace the panels take more of the viewport.
    const QRectF clear = canvasClearArea_.intersected(QRectF(QPointF(0, 0), canvasViewportSize_));
    if (!clear.isEmpty()) {
        availableWidth = std::min(availableWidth, std::max(clear.width() - clearAreaFitMargin, 1.0));
        availableHeight = std::min(availableHeight, std::max(clear.height() - clearAreaFitMargin, 1.0));
    }
    const double horizontal = availableWidth / std::max(project.canvasWidth, 1.0);
    const double vertical = availableHeight / std::max(project.canvasHeight, 1.0);
    // Copied before the zoom is set: a slot run by that change could alter openProjects_ and leave
    // the project reference dangling.
    const QUuid projectID = project.id;

    setZoomScale(ProjectStoreInternal::clamped(std::min(horizontal, vertical), 0.1, 64));
    // A new id each time announces the request even when the zoom comes out the same as before.
    zoomToFitRequestID_ = QUuid::createUuid();
    emit zoomToFitRequestIDChanged();
    if (pendingZoomToFitProjectID_ == projectID)
        pendingZoomToFitProjectID_.reset();
    if (updatesStatus)
        setStatusMessage(QStringLiteral("Zoomed to fit canvas"));
    return true;
}

// Recorded before the attempt, so a fit that cannot run yet stays pending. Only one project can be
// pending; a later request replaces it.
void ProjectStore::zoomToFitCanvasWhenReady(const QUuid& projectID)
{
    pendingZoomToFitProjectID_ = projectID;
    if (activeProjectID_ == projectID)
        performZoomToFitCanvas(false);
}

void ProjectStore::togglePixelGrid()
{
    setShowsPixelGrid(!settings_.record().showsPixelGrid);
    // Read back from the record, so the message tells the value now held.
    setStatusMessage(settings_.record().showsPixelGrid ? QStringLiteral("Pixel grid on") : QStringLiteral("Pixel grid off"));
}
