#pragma once

#include "models/PaintProject.h"
#include "views/canvas/CanvasGeometry.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/canvas/BelowSelectedComposite.h"
#include "views/canvas/LayerCoverage.h"
#include "views/canvas/CanvasShapeDraft.h"
#include "views/canvas/CanvasTextDraft.h"
#include "views/canvas/PaintBucketSeed.h"
#include "views/canvas/SelectionHandle.h"
#include "views/canvas/tools/CanvasTool.h"
#include "views/canvas/tools/CanvasToolContext.h"
#include "views/canvas/tools/SelectionTool.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProjectStore;
class PaintBucketTool;
class ShapeTool;
class TextTool;
class EscapeKeyHandlingView;
class QNativeGestureEvent;
class QTimer;
class SelectionArrowKeyHandlingView;
struct CanvasDraftOverlays;

// The view in the middle of the editor: shows the active project, scrolls and zooms it and
// turns pointer input into edits. The workspace (canvas, gutter and padding) is virtual:
// only the visible part is painted into the viewport, and the scroll bars are driven here,
// so a canvas far larger than any widget Qt allows still scrolls.
//
// The view is bound to one project by its id, never by list position. Unfinished work (a
// stroke in progress, its live image) ends when the store announces a change of that project
// or another project becomes active, so a late write never lands over someone else's change.
class CanvasView : public QAbstractScrollArea, private CanvasToolContext {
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
    QPointF scrollOrigin() const override;
    // Canvas pixel (0, 0) in viewport coordinates at the effective zoom.
    QPointF canvasOriginInViewport() const override;
    std::optional<QPointF> hoveredCanvasPoint() const { return hoveredCanvasPoint_; }
    bool isDrawing() const { return liveLayer_.isActive(); }
    std::optional<double> liveZoomScale() const { return liveZoomScale_; }

    // Renders what the viewport shows into an image of the viewport's size (benchmarks, tests),
    // with or without the selection's outline and handles on top; with `drawsEveryLayer`, every
    // visible layer is drawn, even those that cannot change a pixel (a reference for tests).
    QImage renderViewport(bool includesSelectionOverlay = true, bool drawsEveryLayer = false);
    // What the latest repaint of the viewport drew (tests).
    const CanvasRenderer::Rendered& lastRendered() const { return lastRendered_; }
    const LayerCoverage& layerCoverage() const { return coverage_; }
    const BelowSelectedComposite& belowSelectedComposite() const { return composite_; }
    // Scrolls the workspace so that its visible top-left corner is at the point (clamped).
    void scrollWorkspaceTo(QPointF origin);
    // One pinch step, as the trackpad's magnification (Ctrl+wheel feeds the same path).
    bool applyMagnification(double magnification, double timestampSeconds, std::optional<QPointF> pointer);
    // Moves of a drag whose tool follows only the latest point are taken at most once per frame
    // of the window's screen; a move that comes sooner waits, and the next one takes its place.
    // The editor's window paces its canvas; a canvas on its own takes every move at once.
    void setPacesDragsToScreen(bool paces) { pacesDragsToScreen_ = paces; }
    // For tests: the frames the moves are paced to come only from passDragFrame(), however long
    // a move waits, so that a test sees a frame exactly where it passes one, whatever the
    // machine's speed.
    void setDrivesDragFramesForTests(bool drives) { drivesDragFramesForTests_ = drives; }
    // For tests: the screen's next frame; the move held for it is taken.
    void passDragFrameForTests() { takeHeldDragMove(); }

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

    // --- the selection (CanvasViewSelectionOverlay.cpp; the tools are SelectionTool) ---
public:
    static constexpr int selectionAnimationIntervalMs = 56; // about 1/18 s

    // The project's pixel selection; else the floating pixels' size at the origin; else the
    // whole canvas when it is selected.
    std::optional<PixelSelection> currentSelection() const;
    bool canNudgeSelectionWithArrowKeys() const;
    // Moves the selection (and, with the pixel tool, its pixels) by whole canvas pixels.
    void nudgeSelection(QSizeF delta);
    const std::optional<SelectionTool::MagicWandSeed>& magicWandSeed() const;
    bool isCreatingSelection() const;
    bool isTransformingSelection() const;
    // Whether the view is due to scroll by itself, a selection being dragged into its edge.
    bool hasPendingSelectionAutoPan() const;
    bool isSelectionAnimationRunning() const;
    // What the marching ants repaint on each frame, in viewport coordinates; with the handles,
    // everything the selection overlay draws.
    QRegion selectionOverlayDirtyRegion(bool withHandles = false) const;

private:
    void setUpSelectionTools();
    CanvasRenderer::Input renderInput();
    // Tells the pixel cache what this view shows of its project, so that none of it is let go
    // while it is shown: the visible layers, the selected layer (the one an edit works on) and
    // the floating pixels.
    void showProjectPixels();
    void paintSelectionOverlay(QPainter& painter);
    void updateSelectionAnimation();
    void selectionAnimationTick();

    QTimer* selectionAnimationTimer_ = nullptr;
    QPointer<SelectionArrowKeyHandlingView> arrowKeyView_;

private:
    // --- the tools (CanvasViewTools.cpp) ---
    // Builds every tool family and the table that names the family of each tool.
    void setUpTools();
    // The family that takes the tool's drags.
    CanvasTool* toolFor(PaintTool tool) const;
    // A press that starts a drag of the selected tool's family; false when no family takes it
    // there (a right-button press off the canvas or with a tool that does not paint, a left one
    // beside the canvas image with a tool that works only on it).
    bool beginDrag(QMouseEvent* event);
    void continueDrag(QPointF viewportPos);
    void endDrag(QPointF viewportPos);
    // A move of the drag, taken at once or held for the next frame (setPacesDragsToScreen).
    void paceDragMove(QPointF viewportPos);
    // Takes the move held for the next frame now, if one is.
    void takeHeldDragMove();
    // Milliseconds between two frames of the window's screen.
    int screenFrameInterval() const;
    // The drag's event at the viewport position, or none where it takes none (a right-button
    // drag off the canvas, but for its release).
    std::optional<CanvasToolEvent> dragEvent(QPointF viewportPos, bool isRelease) const;
    bool isOnCanvasImage(QPointF viewportPos) const;
    std::optional<QPointF> rightButtonCanvasPoint(QPointF viewportPos, bool nearestWhenOutside) const;
    // A command is about to change the project (commit), or the canvas's work is dropped.
    void endUnfinishedWork(bool commit);
    // The project was written from outside: whether the drag under way still stands on it.
    bool dragWorkStands() const;
    // Merges the project's floating pixels into their layer for the drag under way.
    void commitFloatingSelectionIfNeeded();
    // Floating pixels merged for a drag that recorded no step become a step of their own: done
    // once the drag is over, ended from outside or cut off.
    void recordMergeAwaitingStep();
    // What the tools may see and do (CanvasToolContext).
    const ProjectStore& settings() const override;
    PixelCache& pixels() const override;
    double zoom() const override { return effectiveZoom(); }
    CanvasGeometry geometry() const override { return geometryAt(); }
    Qt::KeyboardModifiers modifiers() const override { return currentModifiers_; }
    void changeLayer(const QUuid& layerID, const std::function<void(PaintLayer&)>& change,
                     const QString& historyTitle, const QString& historySymbol) override;
    LiveLayerEdit& liveLayer() override { return liveLayer_; }
    void changeProject(const QString& historyTitle, const QString& historySymbol,
                       const std::function<void(PaintProject&)>& change) override;
    void writeShownLayer(const QUuid& layerID, const PngData& png, const QString& historyTitle,
                         const QString& historySymbol) override;
    void writeSelection(bool isCanvasSelected, const std::optional<PixelSelection>& selection) override;
    void clearSelection() override;
    void commitFloatingSelection() override { commitFloatingSelectionIfNeeded(); }
    QSizeF viewportSize() const override { return viewportSize_; }
    bool scrollDocument(QSizeF delta) override;
    void pickPrimaryColor(const ColorValue& color) override;
    void setZoomScale(double zoom) override;
    void showFailure(const QString& message) override;
    void setScrollOrigin(QPointF origin) override;
    void requestRepaint() override;
    void draftsChanged() override;
    void returnKeyboardFocus() override;

    // Declared before the draft overlays, whose widgets call into the families: the widgets go
    // first.
    std::vector<std::unique_ptr<CanvasTool>> toolFamilies_;
    std::vector<CanvasTool*> toolTable_; // indexed by PaintTool
    TextTool* textTool_ = nullptr;
    ShapeTool* shapeTool_ = nullptr;
    SelectionTool* selectionTool_ = nullptr;
    PaintBucketTool* paintBucketTool_ = nullptr;

    // --- binding ---
    const PaintProject* project() const override;
    std::optional<int> projectIndex() const;
    void writeProject(const std::function<void(PaintProject&)>& change);
    void bindToActiveProject();
    void projectWillChange(const QUuid& id);
    void openProjectsChanged();
    // The published project draws exactly what the viewport shows already.
    bool showsPublishedProject() const;

    // --- layout and scrolling (CanvasViewScroll.cpp) ---
    void updateScrollBars(double zoom);
    void layOutOnlyWhenAScrollBarComesOrGoes();
    void applyZoomScrollOrigin(QPointF origin, double zoom);
    void centerCanvasInViewport();
    // The viewport's centre, or that of the part of it the panels leave clear.
    QPointF clearCentre() const;
    // Publish the viewport's size and the pointer's canvas position (fractional, or none) in the store.
    void onViewportChange();
    void onCursorPositionChange(std::optional<QPointF> point);
    QPointF workspacePoint(QPointF viewportPos) const;
    QPointF interactivePoint(QPointF viewportPos) const;
    bool usesWorkspaceLayer() const;
    void updateHover(QPointF viewportPos);
    // The canvas moved or was zoomed under a pointer that rests on it: what it points at is new.
    void followRestingPointer();
    void clearHover();
    void setHovered(std::optional<QPointF> point) override;
    void repaintCanvasRect(const QRectF& canvasRect) override;

    // --- zoom (CanvasViewZoom.cpp) ---
    void zoomScaleChanged();
    void zoomToFitRequested();
    // Centres the canvas now, or once the view is on screen and knows its size.
    void centerCanvasForZoomToFitRequest(const QUuid& requestID);
    ZoomAnchorPlan zoomAnchorPlan(double zoom, std::optional<QPointF> pointer) const;
    void scrollToZoomPlan(const ZoomAnchorPlan& plan, double zoom);
    void preserveZoomAnchor(double oldZoom, double newZoom);
    void updateMagnifyVelocity(double delta, double timestamp);
    bool applyZoomDelta(double delta, std::optional<ZoomAnchorPlan> plan);
    void scheduleZoomMomentum();
    void runZoomMomentum(int generation, double velocity, int remainingSteps);
    void scheduleLiveZoomCommit();
    void commitLiveZoom() override;
    void cancelLiveZoomAnimation();
    // A pinch over the workspace (and a margin around it); true when it was taken.
    bool handleMagnifyEvent(QNativeGestureEvent* event);

public:
    // --- what the tool families hold, for the editor and tests ---
    const std::optional<PaintBucketSeed>& paintBucketSeed() const;
    const std::optional<CanvasShapeDraft>& activeShapeDraft() const;
    const std::optional<CanvasTextDraft>& activeTextDraft() const;
    // The draft overlays (editor, frames, handles), for tests and screenshots.
    const CanvasDraftOverlays& draftOverlays() const { return *draftOverlays_; }
    // Every way of closing a draft commits it; one that cannot draw is dropped silently.
    void commitActiveText();
    void commitActiveShape();

private:
    // --- drafts (CanvasViewDrafts.cpp) ---
    void setUpDrafts();
    // Another tool was chosen: the families that do not take it close their drafts.
    void toolChanged();
    void commitDrafts();
    void updateDraftEscape();
    void placeDraftOverlays();
    void readyMemoryForFirstEdit();

    std::unique_ptr<CanvasDraftOverlays> draftOverlays_;

    ProjectStore& store_;
    QUuid projectID_;
    // The project shown last whose first edit's memory was made ready (readyMemoryForFirstEdit).
    QUuid editMemoryReadied_;

    // The layer being painted live; a foreign write that changed its pixels ends the stroke.
    LiveLayerEdit liveLayer_;
    // Which parts of the layers' images are opaque or empty, so repaints skip what cannot show.
    LayerCoverage coverage_;
    // The checkerboard and the layers under the selected one, as the latest full repaint drew them.
    BelowSelectedComposite composite_;
    CanvasRenderer::Rendered lastRendered_;
    // The pointer drag under way, with either button, one at a time. It belongs to the family of
    // the tool selected at its press, which gets its every event up to the release.
    struct ToolDrag {
        CanvasTool* family = nullptr;
        PaintTool tool = PaintTool::paintbrush;
        Qt::MouseButton button = Qt::LeftButton;
        // A left drag that arrived on the workspace layer (eraser, gradient, region selections).
        bool onWorkspace = false;
        QPointF startViewportPos;
    };
    std::optional<ToolDrag> drag_;
    // A drag whose work was ended by a change from outside ignores its remaining events.
    bool dragAbandoned_ = false;
    // The project whose floating pixels a drag merged while no step yet holds the merge.
    std::optional<QUuid> mergeAwaitingStep_;
    bool pacesDragsToScreen_ = false;
    bool drivesDragFramesForTests_ = false;
    // The move waiting for the next frame, and when the drag last took one.
    std::optional<QPointF> heldDragMove_;
    QTimer* heldDragMoveTimer_ = nullptr;
    QElapsedTimer lastDragStep_;

    // pointer
    std::optional<QPointF> hoveredCanvasPoint_;
    std::optional<QPointF> lastPointerViewportPos_;

    // scrolling and events
    double previousZoomScale_ = 1.0;
    int zoomScrollGeneration_ = 0;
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
    // While the canvas writes pixels it already shows: the project as the viewport shows it
    // after the write (its date aside), and whether a publish of that project spared the repaint.
    std::optional<PaintProject> shownProject_;
    bool isRepaintSpared_ = false;
    // While the canvas writes a selection that changes nothing on screen but the overlay, which
    // it repaints itself.
    bool isOverlayOnlyWrite_ = false;
};
