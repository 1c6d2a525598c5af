/*
 * Routes a drag by the tool stored at press: Pan scrolls at every move, while Zoom acts once, on
 * release.
 */
#include "views/canvas/tools/NavigationTool.h"

#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <algorithm>

namespace {
constexpr double zoomToolStep = 1.25;
}

NavigationTool::NavigationTool(CanvasToolContext& context)
    : context_(context)
{
}

void NavigationTool::press(const CanvasToolEvent& event)
{
    tool_ = event.tool;
    move(event);
}

void NavigationTool::move(const CanvasToolEvent& event)
{
    if (tool_ == PaintTool::pan)
        panCanvas(event.translation);
}

void NavigationTool::release(const CanvasToolEvent& event)
{
    if (tool_ == PaintTool::pan) {
        panStartOrigin_.reset();
        return;
    }
    zoomWithTool(event.local, event.modifiers);
}

void NavigationTool::zoomWithTool(QPointF local, Qt::KeyboardModifiers modifiers)
{
    // Comes before zoomScale() is read, so the step starts from the committed zoom: before
    // clamping, 2 becomes 2.5, or 1.6 with Alt.
    context_.commitLiveZoom();
    context_.setHovered(context_.clampedCanvasPoint(local));
    const double zoom = context_.settings().zoomScale();
    if (modifiers.testFlag(Qt::AltModifier))
        context_.setZoomScale(std::max(zoom / zoomToolStep, CanvasZoomRange::minimum));
    else
        context_.setZoomScale(std::min(zoom * zoomToolStep, CanvasZoomRange::maximum));
}

void NavigationTool::panCanvas(QPointF translation)
{
    // The origin is fixed at the first move, so translation must be the whole drag so far: origin
    // (100, 50) and translation (30, -10) give (70, 60).
    if (!panStartOrigin_)
        panStartOrigin_ = context_.scrollOrigin();
    context_.setScrollOrigin(*panStartOrigin_ - translation);
}
