#include "views/canvas/CanvasView.h"

#include "models/pixels/PixelCache.h"
#include "stores/ProjectStore.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/CanvasScrollBarStyle.h"
#include "views/canvas/EscapeKeyHandlingView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Where the eraser's ring of a brush size around a canvas point is drawn, in canvas pixels.
QRectF eraserRingArea(QPointF point, double brushSize, double zoom)
{
    const double z = std::max(zoom, 0.001);
    const double r = std::max(brushSize, 1.0 / z) / 2 + 4 / z;
    return {point.x() - r, point.y() - r, 2 * r, 2 * r};
}

}

CanvasView::CanvasView(ProjectStore& store, QWidget* parent)
    : QAbstractScrollArea(parent)
    , store_(store)
    , liveLayer_(store.pixels())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    auto* barStyle = new CanvasScrollBarStyle(this);
    horizontalScrollBar()->setStyle(barStyle);
    verticalScrollBar()->setStyle(barStyle);
    layOutOnlyWhenAScrollBarComesOrGoes();
    previousZoomScale_ = store_.zoomScale();
    bindToActiveProject();

    connect(&store_, &ProjectStore::projectWillChange, this, &CanvasView::projectWillChange);
    connect(&store_, &ProjectStore::openProjectsChanged, this, &CanvasView::openProjectsChanged);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, [this] {
        // Drafts belong to the project they were opened on (the signal also comes for the same
        // project, as an undo makes it active again).
        if (store_.activeProjectID().value_or(QUuid()) != projectID_)
            commitDrafts();
        endUnfinishedWork(false);
        recordMergeAwaitingStep();
        bindToActiveProject();
        updateScrollBars(effectiveZoom());
        viewport()->update();
    });
    connect(&store_, &ProjectStore::zoomScaleChanged, this, &CanvasView::zoomScaleChanged);
    connect(&store_, &ProjectStore::zoomToFitRequestIDChanged, this, &CanvasView::zoomToFitRequested);
    connect(&store_, &ProjectStore::showsPixelGridChanged, viewport(), qOverload<>(&QWidget::update));
    // On the canvas only the eraser's ring shows the brush size: the rest is not repainted.
    connect(&store_, &ProjectStore::brushSizeChanged, this, [this, shownSize = store_.brushSize()]() mutable {
        const double previous = std::exchange(shownSize, store_.brushSize());
        if (store_.selectedTool() == PaintTool::eraser && hoveredCanvasPoint_)
            repaintCanvasRect(eraserRingArea(*hoveredCanvasPoint_, std::max(previous, shownSize), effectiveZoom()));
    });
    connect(&store_, &ProjectStore::selectedToolChanged, this, [this] {
        // A tool change ends no raster stroke by itself, but the eraser ring and the
        // hover rule depend on the tool.
        if (lastPointerViewportPos_)
            updateHover(*lastPointerViewportPos_);
        viewport()->update();
    });
    // Enabled while a text or shape draft is open: Escape commits it.
    escapeView_ = new EscapeKeyHandlingView(this, [] {}, this);
    escapeView_->setEnabled(false);
    setUpDrafts();
    setUpTools();
    setUpSelectionTools();
}

CanvasView::~CanvasView()
{
    qApp->removeEventFilter(this);
    store_.pixels().forget(this);
}

// --- binding ----------------------------------------------------------------------------

void CanvasView::bindToActiveProject()
{
    projectID_ = store_.activeProjectID().value_or(QUuid());
}

std::optional<int> CanvasView::projectIndex() const
{
    if (projectID_.isNull())
        return std::nullopt;
    return indexOfProject(store_.openProjects(), projectID_);
}

const PaintProject* CanvasView::project() const
{
    const std::optional<int> index = projectIndex();
    return index ? &store_.openProjects()[size_t(*index)] : nullptr;
}

void CanvasView::writeProject(const std::function<void(PaintProject&)>& change)
{
    const std::optional<int> index = projectIndex();
    if (!index)
        return;
    PaintProject copy = store_.openProjects()[size_t(*index)];
    change(copy);
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    store_.setOpenProject(*index, std::move(copy));
    isWritingProject_ = wasWriting;
}

void CanvasView::projectWillChange(const QUuid& id)
{
    if (id == projectID_ && !isWritingProject_) {
        endUnfinishedWork(true);
        // The command's change comes after every change the canvas has made: undo takes back
        // a merge the drag made, not the step before it.
        recordMergeAwaitingStep();
    }
}

void CanvasView::openProjectsChanged()
{
    if (!isWritingProject_ && !dragWorkStands())
        endUnfinishedWork(false);
    for (const std::unique_ptr<CanvasTool>& family : toolFamilies_)
        family->projectChanged();
    updateScrollBars(effectiveZoom());
    placeDraftOverlays();
    if (showsPublishedProject())
        isRepaintSpared_ = true;
    else if (!isOverlayOnlyWrite_)
        viewport()->update();
}

bool CanvasView::showsPublishedProject() const
{
    const PaintProject* published = project();
    if (!shownProject_ || !published)
        return false;
    // Anything else that differs (selection, layers, their order, visibility or opacity, the
    // canvas size, another layer's bytes) may change what is drawn: only the date may differ.
    PaintProject shown = *shownProject_;
    shown.lastModified = published->lastModified;
    return shown == *published;
}

// --- geometry -----------------------------------------------------------------------------

double CanvasView::effectiveZoom() const { return liveZoomScale_.value_or(store_.zoomScale()); }

CanvasGeometry CanvasView::geometryAt() const
{
    CanvasGeometry g;
    if (const PaintProject* p = project())
        g = CanvasGeometry::of(*p, viewportSize_);
    else
        g.viewportSize = viewportSize_;
    g.canvasPadding = canvasPadding;
    g.gutter = selectionHandleGutter;
    return g;
}

QPointF CanvasView::scrollOrigin() const
{
    return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
}

QPointF CanvasView::canvasOriginInViewport() const
{
    return geometryAt().canvasDocumentOrigin(effectiveZoom()) - scrollOrigin();
}

QPointF CanvasView::workspacePoint(QPointF viewportPos) const { return viewportPos + scrollOrigin(); }

QPointF CanvasView::interactivePoint(QPointF viewportPos) const
{
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    const QPointF w = workspacePoint(viewportPos);
    return {w.x() - g.horizontalCanvasPadding(z), w.y() - g.verticalCanvasPadding(z)};
}

bool CanvasView::usesWorkspaceLayer() const
{
    const PaintTool tool = store_.selectedTool();
    const CanvasTool* family = toolFor(tool);
    return family && family->takesWorkspaceDrags(tool);
}

// --- painting -------------------------------------------------------------------------------

void CanvasView::showProjectPixels()
{
    // Below full size the visible layers are read at the level the zoom shows; the selected
    // layer stays decoded too, as the next edit starts from its pixels.
    std::vector<PngData> shown;
    std::vector<std::pair<PngData, int>> shownLevels;
    if (const PaintProject* p = project()) {
        const int level = CanvasRenderer::shownLevel(CanvasRenderer::canvasPixelSize(*p),
                                                     effectiveZoom() * viewport()->devicePixelRatioF());
        for (const PaintLayer& layer : p->layers) {
            if (!layer.bitmapPNGData)
                continue;
            if (layer.isVisible && level > 0)
                shownLevels.emplace_back(*layer.bitmapPNGData, level);
            if ((layer.isVisible && level == 0) || layer.id == p->selectedLayerID)
                shown.push_back(*layer.bitmapPNGData);
        }
        if (p->floatingSelection)
            shown.push_back(p->floatingSelection->pngData);
    }
    store_.pixels().show(this, std::move(shown), std::move(shownLevels));
}

// What the renderer needs to draw the viewport as it is now.
CanvasRenderer::Input CanvasView::renderInput()
{
    showProjectPixels();
    CanvasRenderer::Input in;
    const double z = effectiveZoom();
    const CanvasGeometry g = geometryAt();
    in.project = project();
    in.zoom = z;
    in.canvasOrigin = canvasOriginInViewport();
    in.visiblePixelRect = g.visibleCanvasPixelRect(QRectF(scrollOrigin(), viewportSize_), z);
    // A stroke's edit, or else the pixels a selection move carries over their layer.
    LiveLayerEdit* live = isDrawing() && liveLayer_.hasImage() ? &liveLayer_ : nullptr;
    if (!live) {
        in.movedPixels = selectionTool_->movedPixels();
        if (in.movedPixels)
            in.movedLayerID = selectionTool_->movedLayerID();
    }
    if (live) {
        // A level of the edit's image is read from rows it took whole, or from none of its rows.
        if (const PaintProject* p = project())
            live->alignRows(1 << CanvasRenderer::shownLevel(CanvasRenderer::canvasPixelSize(*p),
                                                            z * viewport()->devicePixelRatioF()));
        in.liveImage = live->image();
        in.liveLayerID = live->activeDrawingLayerID();
    }
    in.drawsPixelGrid = g.shouldDrawPixelGrid(store_.showsPixelGrid(), z);
    if (store_.selectedTool() == PaintTool::eraser)
        in.eraserPoint = hoveredCanvasPoint_;
    in.brushSize = store_.brushSize();
    in.background = palette().color(QPalette::Mid);
    in.foreground = palette().color(QPalette::WindowText);
    in.coverage = &coverage_;
    in.composite = &composite_;
    in.viewportSize = viewport()->size();
    return in;
}

QImage CanvasView::renderViewport(bool includesSelectionOverlay, bool drawsEveryLayer)
{
    QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CanvasRenderer::Input in = renderInput();
    if (drawsEveryLayer) {
        in.coverage = nullptr;
        in.composite = nullptr;
    }
    CanvasRenderer::render(painter, store_.pixels(), in, image.rect());
    if (includesSelectionOverlay)
        paintSelectionOverlay(painter);
    return image;
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    // Every scroll, zoom and layout change repaints: the draft overlays follow the canvas here.
    placeDraftOverlays();
    QPainter painter(viewport());
    const CanvasRenderer::Input in = renderInput();
    // Rectangle by rectangle: where Qt merged several updates, the painter is clipped to a
    // region of several rectangles, and under such a clip it blends a pen narrower than a pixel
    // (the canvas's edge line below full size) one level apart from how it blends it under one
    // rectangle. Each rectangle drawn on its own draws the very pixels a repaint of all does.
    lastRendered_ = {};
    for (const QRect& rect : event->region()) {
        const CanvasRenderer::Rendered drawn = CanvasRenderer::render(painter, store_.pixels(), in, rect);
        lastRendered_.images += drawn.images;
        lastRendered_.checkerboard = lastRendered_.checkerboard || drawn.checkerboard;
        lastRendered_.fromComposite = lastRendered_.fromComposite || drawn.fromComposite;
    }
    paintSelectionOverlay(painter);
    readyMemoryForFirstEdit();
}

// A command of the whole layer makes the memory the next one writes ready as it ends (LayerEdit);
// the first one after a project is shown (a photo just opened, most often given one at once) finds
// it ready too: the edit's image and the levels this repaint made of the selected layer, which the
// edit brings up to date. Made in the background each time the view comes to show another project,
// and kept for the next edit as those an edit asks for are; asked for once the layer's pixels are
// decoded, as a block being made ready for a size that a decode then asks for is dropped.
void CanvasView::readyMemoryForFirstEdit()
{
    const PaintProject* p = project();
    if (!p || p->id == editMemoryReadied_)
        return;
    const PaintLayer* layer = p->layer(p->selectedLayerID);
    if (!layer || !layer->bitmapPNGData || !store_.pixels().holdsDecoded(*layer->bitmapPNGData))
        return;
    editMemoryReadied_ = p->id;
    const QSize size = CanvasRenderer::canvasPixelSize(*p);
    LargeImageAllocation::makeReady(store_.pixels().imagesAnEditMakes(*layer->bitmapPNGData, size, size.height()));
}

void CanvasView::repaintCanvasRect(const QRectF& canvasRect)
{
    const double z = effectiveZoom();
    const QPointF o = canvasOriginInViewport();
    const QRectF screen(o + canvasRect.topLeft() * z, canvasRect.size() * z);
    viewport()->update(screen.toAlignedRect().adjusted(-2, -2, 2, 2));
}

// --- events -----------------------------------------------------------------------------------

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QSizeF size = viewport()->size();
    if (size == viewportSize_)
        return;
    viewportSize_ = size;
    updateScrollBars(effectiveZoom());
    if (hasAppeared_)
        onViewportChange();
}

void CanvasView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (event->spontaneous() || hasAppeared_)
        return;
    hasAppeared_ = true;
    viewportSize_ = viewport()->size();
    previousZoomScale_ = effectiveZoom();
    updateScrollBars(effectiveZoom());
    // Shift changes reach the canvas from anywhere in the application, like the right-button
    // and pinch events reach it through its viewport.
    qApp->installEventFilter(this);
    currentModifiers_ = QGuiApplication::queryKeyboardModifiers();
    onViewportChange();
    if (pendingCenterRequestID_) {
        pendingCenterRequestID_.reset();
        centerCanvasInViewport();
    }
    updateSelectionAnimation();
}

void CanvasView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    if (event->spontaneous() || !hasAppeared_)
        return;
    hasAppeared_ = false;
    // A drag cut off here gets no release: its work is kept now, before the drafts close, so a
    // draft it opens closes too.
    endUnfinishedWork(true);
    drag_.reset();
    dragAbandoned_ = false;
    commitDrafts();
    recordMergeAwaitingStep();
    qApp->removeEventFilter(this);
    zoomMomentumGeneration_ += 1;
    magnifyVelocity_ = 0;
    lastMagnifyTimestamp_.reset();
    zoomMomentumAnchorPlan_.reset();
    commitLiveZoom();
    updateSelectionAnimation();
}

void CanvasView::onViewportChange() { store_.setCanvasViewportSize(viewportSize_); }

void CanvasView::onCursorPositionChange(std::optional<QPointF> point) { store_.setCanvasCursorPosition(point); }

void CanvasView::scrollContentsBy(int, int)
{
    viewport()->update();
    followRestingPointer();
}

bool CanvasView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::NativeGesture:
        if (handleMagnifyEvent(static_cast<QNativeGestureEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Leave:
        lastPointerViewportPos_.reset();
        if (!drag_ || drag_->button != Qt::LeftButton)
            clearHover();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift) {
            // One record of the modifiers, which pointer events also keep: a Shift state read
            // at some other time (when the canvas appeared, say) may no longer hold.
            const bool shift = event->type() == QEvent::KeyPress;
            if (shift != currentModifiers_.testFlag(Qt::ShiftModifier)) {
                takeHeldDragMove();
                currentModifiers_.setFlag(Qt::ShiftModifier, shift);
                if (drag_ && !dragAbandoned_)
                    drag_->family->modifiersChanged(currentModifiers_);
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    currentModifiers_ = event->modifiers();
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    if (drag_ && drag_->button != button) {
        // One drag at a time: the other button waits for its release.
        event->setAccepted(button == Qt::LeftButton);
        return;
    }
    if (drag_) {
        // The release of the drag before never came (a window took the pointer): it ends where
        // it was last.
        endDrag(lastPointerViewportPos_.value_or(drag_->startViewportPos));
    }
    const bool began = beginDrag(event);
    if (button == Qt::RightButton)
        event->setAccepted(began);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    currentModifiers_ = event->modifiers();
    const QPointF pos = event->position();
    lastPointerViewportPos_ = pos;
    if (drag_)
        paceDragMove(pos);
    else
        updateHover(pos);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    currentModifiers_ = event->modifiers();
    if (drag_ && event->button() == drag_->button)
        endDrag(event->position());
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Many Linux setups send no pinch: Ctrl+wheel is the same magnification, a notch
        // giving a quarter step of the pinch response.
        const double notches = event->angleDelta().y() / 120.0;
        applyMagnification(notches * 0.25, event->timestamp() / 1000.0, event->position());
        event->accept();
        return;
    }
    // The pointer may have come to rest here without a move (a window closed above it).
    if (!drag_)
        lastPointerViewportPos_ = event->position();
    QAbstractScrollArea::wheelEvent(event);
}

// --- hover ---------------------------------------------------------------------------------------

void CanvasView::setHovered(std::optional<QPointF> point)
{
    const bool ringMoves = store_.selectedTool() == PaintTool::eraser;
    const std::optional<QPointF> old = hoveredCanvasPoint_;
    hoveredCanvasPoint_ = point;
    onCursorPositionChange(point);
    if (ringMoves && old != point) {
        for (const std::optional<QPointF>& p : {old, point}) {
            if (p)
                repaintCanvasRect(eraserRingArea(*p, store_.brushSize(), effectiveZoom()));
        }
    }
}

void CanvasView::updateHover(QPointF viewportPos)
{
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    if (!project() || !(z > 0))
        return;
    if (usesWorkspaceLayer()) {
        // The eraser, gradient and region selections report points beyond the canvas too.
        setHovered(g.unclampedCanvasPointFromWorkspace(workspacePoint(viewportPos), z));
        return;
    }
    const QPointF local = interactivePoint(viewportPos);
    if (QRectF(0, 0, g.interactiveViewWidth(z), g.interactiveViewHeight(z)).contains(local))
        setHovered(g.clampedCanvasPoint(local, z));
    else if (hoveredCanvasPoint_)
        setHovered(std::nullopt);
}

void CanvasView::followRestingPointer()
{
    // A drag reports its own position as it goes.
    if (lastPointerViewportPos_ && !drag_)
        updateHover(*lastPointerViewportPos_);
}

void CanvasView::clearHover()
{
    if (hoveredCanvasPoint_)
        setHovered(std::nullopt);
    else
        onCursorPositionChange(std::nullopt);
}
