/*
 * Zooms the canvas about an anchor point, both when the store's scale changes and when a native
 * pinch arrives. A pinch event sets liveZoomScale_, scrolls to hold its anchor, then coasts in
 * timed steps; the store gets the scale only after a pause with no further step. Delayed callbacks
 * carry the generation number they were scheduled with, so raising a counter turns the pending
 * ones into no-ops.
 */
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"

#include <QNativeGestureEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr double minimumZoom = CanvasZoomRange::minimum;
constexpr double maximumZoom = CanvasZoomRange::maximum;
constexpr double pinchResponse = 1.85;
constexpr double magnificationDeadZone = 0.0005;
constexpr double zoomDeltaDeadZone = 0.0001;
constexpr double pinchCatchmentMargin = 80;
constexpr int liveZoomCommitDelayMs = 160;
constexpr int inertiaStartDelayMs = 45;
constexpr double inertiaStep = 1.0 / 60;
// At the top speed of 3.8, 22 steps of decay leave about 0.082, so this limit and inertiaStop end
// the longest coast at nearly the same point.
constexpr int inertiaStepLimit = 22;
constexpr double inertiaDecay = 0.84;
constexpr double inertiaStop = 0.08;
}

// The zoom changed from outside (menus, command bar, the Zoom tool, a commit): keep the
// pointer's canvas pixel, or the canvas centre, where it was on screen.
void CanvasView::zoomScaleChanged()
{
    // commitLiveZoom writes the store while liveZoomScale_ is still set, so a change delivered
    // during that call is not anchored a second time.
    if (!liveZoomScale_)
        preserveZoomAnchor(previousZoomScale_, store_.zoomScale());
    previousZoomScale_ = store_.zoomScale();
    updateScrollBars(effectiveZoom());
    viewport()->update();
    // Kept in place, the anchor leaves the scroll position as it was when the pointer is off
    // the canvas or the origin is clamped: the pixel under the pointer changed all the same.
    followRestingPointer();
}

// The zoom that comes with the request is not anchored: the canvas is centred instead.
void CanvasView::zoomToFitRequested()
{
    cancelLiveZoomAnimation();
    // With the previous scale equal to the store's, preserveZoomAnchor has nothing to do if this
    // same scale is announced afterwards, and the centring stays.
    previousZoomScale_ = store_.zoomScale();
    centerCanvasForZoomToFitRequest(store_.zoomToFitRequestID());
}

void CanvasView::centerCanvasForZoomToFitRequest(const QUuid& requestID)
{
    if (!hasAppeared_) {
        // Until the view has appeared only the request's ID is kept; a later request replaces it.
        pendingCenterRequestID_ = requestID;
        return;
    }
    pendingCenterRequestID_.reset();
    centerCanvasInViewport();
}

CanvasView::ZoomAnchorPlan CanvasView::zoomAnchorPlan(double zoom, std::optional<QPointF> pointer) const
{
    const QRectF visible(scrollOrigin(), viewportSize_);
    if (const PaintProject* p = project(); p && pointer && QRectF(QPointF(0, 0), viewportSize_).contains(*pointer)) {
        // Viewport to document to canvas pixel: with scroll 50, pointer 250, canvas origin 100 and
        // zoom 2, the document position is 300 and the canvas pixel (300 - 100) / 2 = 100.
        const QPointF d = visible.topLeft() + *pointer;
        const QPointF g = geometryAt().canvasDocumentOrigin(zoom);
        if (QRectF(g.x(), g.y(), zoom * p->canvasWidth, zoom * p->canvasHeight).contains(d)) {
            return {QPointF(std::min(std::max((d.x() - g.x()) / zoom, 0.0), p->canvasWidth),
                            std::min(std::max((d.y() - g.y()) / zoom, 0.0), p->canvasHeight)),
                    *pointer};
        }
    }
    const PaintProject* p = project();
    const double w = p ? p->canvasWidth : 0;
    const double h = p ? p->canvasHeight : 0;
    // Without a pointer over the canvas, the canvas centre is paired with clearCentre(); with no
    // project the point is (0, 0).
    return {QPointF(w / 2, h / 2), clearCentre()};
}

void CanvasView::scrollToZoomPlan(const ZoomAnchorPlan& plan, double zoom)
{
    const QPointF g = geometryAt().canvasDocumentOrigin(zoom);
    // Solves for the scroll that puts canvasPoint back under viewportOffset: canvas pixel 100 at
    // zoom 4, origin 100 and offset 250 gives 100 + 400 - 250 = 250.
    const QPointF origin = g + plan.canvasPoint * zoom - plan.viewportOffset;
    const int generation = ++zoomScrollGeneration_;
    applyZoomScrollOrigin(origin, zoom);
    QPointer<CanvasView> self(this);
    // The same origin is applied again on the next event loop turn, unless a newer zoom scroll or
    // a cancel has raised the generation.
    QTimer::singleShot(0, this, [self, generation, origin, zoom] {
        if (self && self->zoomScrollGeneration_ == generation)
            self->applyZoomScrollOrigin(origin, zoom);
    });
}

void CanvasView::preserveZoomAnchor(double oldZoom, double newZoom)
{
    // Written as !(x > 0) so that NaN is rejected along with zero and negative scales.
    if (!(oldZoom > 0) || !(newZoom > 0) || oldZoom == newZoom || !hasAppeared_)
        return;
    scrollToZoomPlan(zoomAnchorPlan(oldZoom, lastPointerViewportPos_), newZoom);
}

bool CanvasView::handleMagnifyEvent(QNativeGestureEvent* event)
{
    if (event->gestureType() != Qt::ZoomNativeGesture || !hasAppeared_ || !project())
        return false;
    const QPointF pos = event->position();
    const CanvasGeometry g = geometryAt();
    const QSizeF doc = g.documentSize(effectiveZoom());
    const QRectF catchment = QRectF(QPointF(0, 0), doc).adjusted(-pinchCatchmentMargin, -pinchCatchmentMargin,
                                                                 pinchCatchmentMargin, pinchCatchmentMargin);
    // The catchment is in document coordinates, hence the added scroll origin. Returning false
    // leaves the gesture unhandled.
    if (!catchment.contains(pos + scrollOrigin()))
        return false;
    lastPointerViewportPos_ = pos;
    // Event timestamps are in milliseconds; the velocity is worked out per second.
    return applyMagnification(event->value(), event->timestamp() / 1000.0, pos);
}

bool CanvasView::applyMagnification(double magnification, double timestamp, std::optional<QPointF> pointer)
{
    if (std::abs(magnification) <= magnificationDeadZone || !hasAppeared_ || !project())
        return false;
    // The plan must be taken before the scale changes. It is kept for the coast too, which
    // therefore holds this canvas pixel even if the pointer moves on.
    const ZoomAnchorPlan plan = zoomAnchorPlan(effectiveZoom(), pointer);
    updateMagnifyVelocity(magnification, timestamp);
    zoomMomentumAnchorPlan_ = plan;
    // Stops a running coast and voids an earlier event's pending start, so coasting begins only 45
    // ms after the last accepted event.
    zoomMomentumGeneration_ += 1;
    applyZoomDelta(magnification, plan);
    scheduleZoomMomentum();
    return true;
}

void CanvasView::updateMagnifyVelocity(double delta, double timestamp)
{
    // The first event of a pinch has no interval to measure, so it only records its time.
    if (!lastMagnifyTimestamp_) {
        magnifyVelocity_ = 0;
    } else {
        double dt = timestamp - *lastMagnifyTimestamp_;
        // The lower bound prevents division by zero or a negative interval when timestamps
        // coincide or run backwards.
        if (dt < 1.0 / 120)
            dt = 1.0 / 120;
        else if (dt >= 0.08)
            dt = 0.08;
        const double rate = std::clamp(delta / dt, -3.8, 3.8);
        // Smooths the speed: a delta of 0.02 after 0.01 s is a rate of 2, giving 1.1 from rest and
        // 1.595 if repeated.
        magnifyVelocity_ = 0.55 * rate + 0.45 * magnifyVelocity_;
    }
    lastMagnifyTimestamp_ = timestamp;
}

bool CanvasView::applyZoomDelta(double delta, std::optional<ZoomAnchorPlan> plan)
{
    if (std::abs(delta) <= zoomDeltaDeadZone || !hasAppeared_)
        return false;
    const double z = effectiveZoom();
    // The exponent makes steps multiplicative: a delta of 0.1 scales by about 1.063, and -0.1
    // undoes it unless a limit was hit.
    const double next = std::min(std::max(z * std::pow(pinchResponse, delta), minimumZoom), maximumZoom);
    // At a limit nothing changes, and the false result also ends a coast in runZoomMomentum.
    if (next == z)
        return false;
    if (!plan)
        plan = zoomAnchorPlan(z, lastPointerViewportPos_);
    previousZoomScale_ = next;
    liveZoomScale_ = next;
    scrollToZoomPlan(*plan, next);
    followRestingPointer();
    scheduleLiveZoomCommit();
    return true;
}

void CanvasView::scheduleZoomMomentum()
{
    const int generation = zoomMomentumGeneration_;
    QPointer<CanvasView> self(this);
    QTimer::singleShot(inertiaStartDelayMs, this, [self, generation] {
        if (self && self->zoomMomentumGeneration_ == generation)
            self->runZoomMomentum(generation, self->magnifyVelocity_, inertiaStepLimit);
    });
}

void CanvasView::runZoomMomentum(int generation, double velocity, int remainingSteps)
{
    // Each step applies a sixtieth of a second of travel and passes on 84% of the speed.
    if (generation == zoomMomentumGeneration_ && remainingSteps >= 1 && std::abs(velocity) > inertiaStop
        && zoomMomentumAnchorPlan_) {
        const bool changed = applyZoomDelta(velocity * inertiaStep, zoomMomentumAnchorPlan_);
        const double next = velocity * inertiaDecay;
        magnifyVelocity_ = next;
        if (changed) {
            QPointer<CanvasView> self(this);
            QTimer::singleShot(int(std::lround(inertiaStep * 1000)), this, [self, generation, next, remainingSteps] {
                if (self)
                    self->runZoomMomentum(generation, next, remainingSteps - 1);
            });
            return;
        }
    }
    if (generation != zoomMomentumGeneration_)
        return; // a newer pinch or a cancel owns the live zoom now
    magnifyVelocity_ = 0;
    // Forgetting the time makes the next pinch start from zero speed rather than measure the gap
    // since this one.
    lastMagnifyTimestamp_.reset();
    scheduleLiveZoomCommit();
}

void CanvasView::scheduleLiveZoomCommit()
{
    // Each call voids the commit scheduled before it, so a continuous pinch or coast reaches the
    // store once, 160 ms after its last step.
    const int generation = ++liveZoomCommitGeneration_;
    QPointer<CanvasView> self(this);
    QTimer::singleShot(liveZoomCommitDelayMs, this, [self, generation] {
        if (self && self->liveZoomCommitGeneration_ == generation)
            self->commitLiveZoom();
    });
}

void CanvasView::commitLiveZoom()
{
    if (!liveZoomScale_)
        return;
    const double z = *liveZoomScale_;
    previousZoomScale_ = z;
    // Keep this order: zoomScaleChanged skips anchoring only while liveZoomScale_ is set.
    store_.setZoomScale(z);
    liveZoomScale_.reset();
}

// Drops the live scale without writing it to the store. All three counters must rise, or a pending
// coast step, commit or repeated scroll could still move the view afterwards.
void CanvasView::cancelLiveZoomAnimation()
{
    zoomMomentumGeneration_ += 1;
    liveZoomCommitGeneration_ += 1;
    zoomScrollGeneration_ += 1;
    magnifyVelocity_ = 0;
    lastMagnifyTimestamp_.reset();
    zoomMomentumAnchorPlan_.reset();
    liveZoomScale_.reset();
}
