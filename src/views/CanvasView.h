#pragma once

#include "models/PaintProject.h"
#include "views/CanvasGeometry.h"
#include "views/CanvasRenderer.h"
#include "views/CanvasShapeDraft.h"
#include "views/CanvasTextDraft.h"
#include "views/PaintBucketSeed.h"
#include "views/SelectionHandle.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ProjectStore;
class EscapeKeyHandlingView;
class QNativeGestureEvent;
struct CanvasDraftOverlays;

// The view in the middle of the editor: shows the active project, scrolls and zooms it and
// turns pointer input into edits. The workspace (canvas, gutter and padding) is virtual:
// only the visible part is painted into the viewport, and the scroll bars are driven here,
// so a canvas far larger than any widget Qt allows still scrolls.
//
// The view is bound to one project by its id, never by list position. Unfinished work (a
// stroke in progress, its live image) ends when the store announces a change of that project
// or another project becomes active, so a late write never lands over someone else's change.
class CanvasView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct ZoomAnchorPlan {
        QPointF canvasPoint;
        QPointF viewportOffset;
    };

    explicit CanvasView(ProjectStore& store, QWidget* parent = nullptr);
    ~CanvasView() override;

    // Layout constants the editor passes.
    static constexpr double canvasPadding = 520;
    static constexpr double selectionHandleGutter = 18;

    const QUuid& projectID() const { return projectID_; }
    double effectiveZoom() const;
    CanvasGeometry geometryAt() const;
    QPointF scrollOrigin() const;
    // Canvas pixel (0, 0) in viewport coordinates at the effective zoom.
    QPointF canvasOriginInViewport() const;
    std::optional<QPointF> hoveredCanvasPoint() const { return hoveredCanvasPoint_; }
    bool isDrawing() const { return !activeDrawingLayerID_.isNull(); }
    std::optional<double> liveZoomScale() const { return liveZoomScale_; }

    // Renders what the viewport shows into an image of the viewport's size (benchmarks, tests).
    QImage renderViewport();
    // Scrolls the workspace so that its visible top-left corner is at the point (clamped).
    void scrollWorkspaceTo(QPointF origin);
    // One pinch step, as the trackpad's magnification (Ctrl+wheel feeds the same path).
    bool applyMagnification(double magnification, double timestampSeconds, std::optional<QPointF> pointer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- binding ---
    const PaintProject* project() const;
    std::optional<int> projectIndex() const;
    void writeProject(const std::function<void(PaintProject&)>& change);
    void bindToActiveProject();
    void projectWillChange(const QUuid& id);
    void openProjectsChanged();

    // --- layout and scrolling (CanvasViewScroll.cpp) ---
    void updateScrollBars(double zoom);
    void applyZoomScrollOrigin(QPointF origin, double zoom);
    void centerCanvasInViewport();
    void publishViewportSize();
    void panCanvas(QPointF translation);
    QPointF workspacePoint(QPointF viewportPos) const;
    QPointF interactivePoint(QPointF viewportPos) const;
    bool usesWorkspaceLayer() const;
    void updateHover(QPointF viewportPos);
    void clearHover();
    void setHovered(std::optional<QPointF> point);
    void repaintCanvasRect(const QRectF& canvasRect);

    // --- zoom (CanvasViewZoom.cpp) ---
    void zoomScaleChanged();
    void zoomToFitRequested();
    void zoomWithTool(QPointF local, Qt::KeyboardModifiers modifiers);
    ZoomAnchorPlan zoomAnchorPlan(double zoom, std::optional<QPointF> pointer) const;
    void scrollToZoomPlan(const ZoomAnchorPlan& plan, double zoom);
    void preserveZoomAnchor(double oldZoom, double newZoom);
    void updateMagnifyVelocity(double delta, double timestamp);
    bool applyZoomDelta(double delta, std::optional<ZoomAnchorPlan> plan);
    void scheduleZoomMomentum();
    void runZoomMomentum(int generation, double velocity, int remainingSteps);
    void scheduleLiveZoomCommit();
    void commitLiveZoom();
    void cancelLiveZoomAnimation();
    bool handleNativeGesture(QNativeGestureEvent* event);

    // --- raster tools (CanvasViewDrawing.cpp) ---
    void dragChanged(QPointF local, Qt::KeyboardModifiers modifiers);
    void dragEnded(QPointF local, QPointF translation, Qt::KeyboardModifiers modifiers);
    void workspaceDragChanged(QPointF workspace, bool ended, Qt::KeyboardModifiers modifiers);
    void rasterizeDrawing(QPointF p, Qt::KeyboardModifiers modifiers);
    void drawLiveStroke(const std::vector<CanvasPoint>& points);
    void renderEndpointDrawingPreview(Qt::KeyboardModifiers modifiers);
    QPointF endpointDrawingPoint(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) const;
    double maximumEndpointLength(QPointF start, double ux, double uy) const;
    void finishRasterDrawing();
    void resetRasterDrawing();
    void endUnfinishedWork(bool commit);
    void refreshEndpointPreviewForModifierChange(Qt::KeyboardModifiers modifiers);
    void commitFloatingSelectionIfNeeded();
    bool handleRightButton(QMouseEvent* event);
    std::optional<QPointF> rightButtonCanvasPoint(QPointF viewportPos, bool nearestWhenOutside) const;

public:
    // --- paint bucket, colour picker, shape and text drafts --------------------------------
    // (CanvasViewBucket.cpp, CanvasViewShapes.cpp, CanvasViewText.cpp, CanvasViewDrafts.cpp)
    const std::optional<PaintBucketSeed>& paintBucketSeed() const { return paintBucketSeed_; }
    const std::optional<CanvasShapeDraft>& activeShapeDraft() const { return activeShapeDraft_; }
    const std::optional<CanvasTextDraft>& activeTextDraft() const { return activeTextDraft_; }
    // The draft overlays (editor, frames, handles), for tests and screenshots.
    const CanvasDraftOverlays& draftOverlays() const { return *draftOverlays_; }
    // Every way of closing a draft commits it; one that cannot draw is dropped silently.
    void commitActiveText();
    void commitActiveShape();

private:
    void setUpDrafts();
    void toolChangedForDrafts();
    void commitDrafts();
    void updateDraftEscape();
    void placeDraftOverlays();
    void fillBucket(QPointF p, int layerIndex);
    void refreshPaintBucketFillForMatchChange();
    void pickColor(QPointF p);
    void finishShapeDrawing();
    void renderActiveShapeDraft();
    void rebaseShapeDraftOnChangedLayer();
    void resizeShapeDraft(SelectionHandle handle, QPointF translation, Qt::KeyboardModifiers modifiers);
    void refreshActiveShapeStyle();
    ShapeToolConfiguration shapeToolConfiguration() const;
    void placeShapeOverlay();
    void beginTextEditing(QPointF p);
    void restyleTextDraft();
    void setTextDraftText(const QString& text);
    void moveTextDraft(QPointF translation);
    void resizeTextDraft(TextDraftResizeAxis axis, QPointF translation);
    void refreshTextPreview();
    void placeTextOverlay();

    std::optional<PaintBucketSeed> paintBucketSeed_;
    std::optional<CanvasTextDraft> activeTextDraft_;
    std::optional<CanvasPoint> textDragStartPoint_;
    std::optional<QSizeF> textResizeStartSize_;
    std::optional<CanvasShapeDraft> activeShapeDraft_;
    std::optional<QRectF> shapeResizeStartRect_;
    ShapeToolConfiguration lastShapeConfiguration_;
    std::unique_ptr<CanvasDraftOverlays> draftOverlays_;

public:
    static QPointF endpointDrawingPoint(PaintTool tool, QPointF start, QPointF current, bool shift,
                                        double canvasWidth, double canvasHeight);
    static double maximumEndpointLength(QPointF start, double ux, double uy, double canvasWidth,
                                        double canvasHeight);

private:
    ProjectStore& store_;
    QUuid projectID_;

    // raster stroke in progress
    std::optional<QPointF> drawingStartPoint_;
    std::optional<QPointF> currentDrawingPoint_;
    std::optional<QPointF> lastRasterPoint_;
    QUuid activeDrawingLayerID_;
    QImage drawingBaseImage_;
    QImage liveDrawingImage_;
    int liveDrawingRevision_ = 0;
    bool didRasterizeDrawing_ = false;
    std::optional<ColorValue> activeDrawingColor_;
    QRectF lastEndpointDirty_;
    // The drawing layer's pixels when the stroke began: a foreign write that changed them ends it.
    std::optional<PngData> drawingSourcePNG_;
    // A drag whose work was ended by a change from outside ignores its remaining events.
    bool dragAbandoned_ = false;

    // pointer
    std::optional<QPointF> hoveredCanvasPoint_;
    std::optional<QPointF> lastPointerViewportPos_;

    // scrolling and events
    double previousZoomScale_ = 1.0;
    int zoomScrollGeneration_ = 0;
    bool isRightMouseDrawing_ = false;
    std::optional<QPointF> panStartOrigin_;
    bool isLeftDragging_ = false;
    bool leftDragOnWorkspaceLayer_ = false;
    QPointF leftDragStartPos_;
    bool wasShiftDown_ = false;
    Qt::KeyboardModifiers currentModifiers_;
    bool isUpdatingScrollBars_ = false;
    QSizeF viewportSize_;
    bool hasAppeared_ = false;

    // live zoom
    std::optional<double> liveZoomScale_;
    int liveZoomCommitGeneration_ = 0;
    std::optional<double> lastMagnifyTimestamp_;
    double magnifyVelocity_ = 0;
    int zoomMomentumGeneration_ = 0;
    std::optional<ZoomAnchorPlan> zoomMomentumAnchorPlan_;
    std::optional<QUuid> pendingCenterRequestID_;

    QPointer<EscapeKeyHandlingView> escapeView_;
    bool isWritingProject_ = false;
};
