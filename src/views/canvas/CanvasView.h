#pragma once

#include "models/PaintProject.h"
#include "views/canvas/CanvasGeometry.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/canvas/CanvasShapeDraft.h"
#include "views/canvas/CanvasTextDraft.h"
#include "views/canvas/PaintBucketSeed.h"
#include "views/canvas/SelectionHandle.h"
#include "views/canvas/tools/CanvasTool.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <QAbstractScrollArea>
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
    // with or without the selection's outline and handles on top.
    QImage renderViewport(bool includesSelectionOverlay = true);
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

    // --- selection tools (CanvasViewSelection*.cpp) ---
public:
    struct MagicWandSeed {
        QUuid layerID;
        CanvasPoint point;
        friend bool operator==(const MagicWandSeed&, const MagicWandSeed&) = default;
    };
    // A selection drag as the canvas saw it: where it began and where the pointer is now, in
    // the coordinates of the surface it arrived on (interactive view or workspace).
    struct SelectionDragValue {
        QPointF startLocation;
        QPointF location;
        QPointF translation() const { return location - startLocation; }
    };

    static constexpr double selectionClickDistanceThreshold = 3;
    static constexpr double selectionAutoPanEdgeDistance = 56;
    static constexpr int selectionAutoPanFrameIntervalMs = 16; // about 1/60 s
    static constexpr int selectionAnimationIntervalMs = 56;    // about 1/18 s

    // The project's pixel selection; else the floating pixels' size at the origin; else the
    // whole canvas when it is selected.
    std::optional<PixelSelection> currentSelection() const;
    bool canNudgeSelectionWithArrowKeys() const;
    // Moves the selection (and, with the pixel tool, its pixels) by whole canvas pixels.
    void nudgeSelection(QSizeF delta);
    const std::optional<MagicWandSeed>& magicWandSeed() const { return magicWandSeed_; }
    bool isCreatingSelection() const { return selectionCreationStartPoint_.has_value(); }
    bool isTransformingSelection() const { return selectionDragMode_.has_value(); }
    bool isSelectionAnimationRunning() const;
    // What the marching ants repaint on each frame, in viewport coordinates.
    QRegion selectionOverlayDirtyRegion() const;
    // The auto-pan step for a pointer in document coordinates, given the visible rectangle.
    static QSizeF selectionAutoPanDelta(QPointF pointer, const QRectF& visible, double edgeDistance);

private:
    void setUpSelectionTools();
    bool routesToSelectionGesture(PaintTool tool);
    void selectionWorkspaceDrag(QPointF workspace, bool ended);
    void updateSelectionGesture(QPointF local);
    void endSelectionGesture(QPointF local);
    void applySelectionGestureChange(const SelectionDragValue& value);
    void beginSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags);
    void updateSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags);
    CanvasPoint selectionCreationEndPoint(CanvasPoint start, CanvasPoint p, Qt::KeyboardModifiers flags) const;
    QRectF selectionRect(CanvasPoint start, CanvasPoint p, Qt::KeyboardModifiers flags) const;
    QRectF lassoSelectionRect() const;
    std::optional<PixelSelection> selectionAfterCombining(const PixelSelection& candidate) const;
    void writeSelection(bool isCanvasSelected, const std::optional<PixelSelection>& selection);
    void writeSelectionBase();
    // Stamps the date (with any further change in the same write) and records one step.
    void recordSelectionHistory(const QString& title, const QString& symbolName,
                                const std::function<void(PaintProject&)>& change = {});
    void finishSelectionCreation(std::optional<double> dragDistance);
    void finishSelectionGesture(std::optional<double> dragDistance);
    void resetSelectionCreation();
    std::optional<SelectionDragMode> selectionDragMode(QPointF local, const PixelSelection& selection) const;
    bool isCanvasLocation(QPointF local) const;
    void selectFullCanvasForMove();
    std::optional<PixelSelection> placedSelection(const SelectionDragValue& value, Qt::KeyboardModifiers flags) const;
    void transformSelectionOutline(const SelectionDragValue& value, Qt::KeyboardModifiers flags);
    void transformSelectedPixels(const SelectionDragValue& value, Qt::KeyboardModifiers flags);
    void updateLiveSelectionImage(const QRectF& target);
    void finishSelectionTransform();
    void resetSelectionTransform();
    void selectMagicWandArea(CanvasPoint p);
    void refreshMagicWandSelectionForMatchChange();
    void refreshSelectionForModifierChange(Qt::KeyboardModifiers flags);
    void updateSelectionAutoPan(QPointF documentPoint);
    void scheduleSelectionAutoPan(int generation);
    void runSelectionAutoPan(int generation);
    void stopSelectionAutoPan();
    std::optional<QPointF> currentMouseDocumentPoint() const;
    bool scrollDocument(QSizeF delta);
    void applySelectionRenderInput(CanvasRenderer::Input& input) const;
    CanvasRenderer::Input renderInput();
    void paintSelectionOverlay(QPainter& painter);
    void updateSelectionAnimation();
    void selectionAnimationTick();
    void selectionProjectsChanged();
    void endSelectionWork(bool commit);

    // selection transform in progress
    QImage selectionBaseImage_;
    QImage selectionCompositeBaseImage_;
    QImage liveSelectionImage_;
    int liveSelectionRevision_ = 0;
    QUuid activeSelectionLayerID_;
    std::optional<SelectionDragMode> selectionDragMode_;
    std::optional<PixelSelection> selectionStartRect_;
    std::optional<SelectionDragValue> currentSelectionDragValue_;
    bool didTransformSelection_ = false;
    std::optional<PngData> selectionSourcePNG_; // the moved layer's pixels when they were lifted
    QRectF lastLiveSelectionTarget_;
    // selection creation
    std::optional<CanvasPoint> selectionCreationStartPoint_;
    std::optional<CanvasPoint> currentSelectionCreationPoint_;
    std::vector<CanvasPoint> selectionCreationPath_;
    std::optional<PixelSelection> selectionCombineBase_;
    std::optional<SelectionCombineOperation> selectionCombineOperation_;
    bool didCreateSelection_ = false;
    // the selection drag that the current left-button drag belongs to
    bool isSelectionDrag_ = false;
    std::optional<QPointF> selectionDragStart_;
    std::optional<QPointF> selectionDragLocation_;
    // selection auto-scroll
    int selectionAutoPanGeneration_ = 0;
    std::optional<QPointF> lastSelectionAutoPanDocumentPoint_;
    std::optional<QPointF> selectionPointerViewportPos_;
    // re-run seed
    std::optional<MagicWandSeed> magicWandSeed_;
    QTimer* selectionAnimationTimer_ = nullptr;
    QPointer<SelectionArrowKeyHandlingView> arrowKeyView_;

private:
    // --- the tools (CanvasViewTools.cpp) ---
    // Builds every tool family and the table that names the family of each tool.
    void setUpTools();
    // The family that takes the tool's drags, if it has moved out of the view.
    CanvasTool* toolFor(PaintTool tool) const;
    CanvasToolEvent toolEvent(QPointF local, Qt::KeyboardModifiers modifiers) const;
    CanvasToolEvent rightButtonEvent(QPointF canvasPoint, Qt::KeyboardModifiers modifiers) const;
    // Left-button drags on the canvas image (interactive view) or across the workspace, and
    // right-button painting.
    void dragChanged(QPointF local, Qt::KeyboardModifiers modifiers, bool isPress);
    void dragEnded(QPointF local, Qt::KeyboardModifiers modifiers);
    void workspaceDragChanged(QPointF workspace, bool isPress, bool ended, Qt::KeyboardModifiers modifiers);
    bool handleRightButton(QMouseEvent* event);
    std::optional<QPointF> rightButtonCanvasPoint(QPointF viewportPos, bool nearestWhenOutside) const;
    // A command is about to change the project (commit), or the canvas's work is dropped.
    void endUnfinishedWork(bool commit);
    void commitFloatingSelectionIfNeeded();
    // What the tools may see and do (CanvasToolContext).
    const ProjectStore& settings() const override;
    double zoom() const override { return effectiveZoom(); }
    CanvasGeometry geometry() const override { return geometryAt(); }
    Qt::KeyboardModifiers modifiers() const override { return currentModifiers_; }
    void changeLayer(const QUuid& layerID, const std::function<void(PaintLayer&)>& change,
                     const QString& historyTitle, const QString& historySymbol) override;
    LiveLayerEdit& liveLayer() override { return liveLayer_; }
    void clearSelection() override;
    void commitFloatingSelection() override { commitFloatingSelectionIfNeeded(); }
    void setPrimaryColor(const ColorValue& color) override;
    void setZoomScale(double zoom) override;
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
    PaintBucketTool* paintBucketTool_ = nullptr;

    // --- binding ---
    const PaintProject* project() const override;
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
    QPointF workspacePoint(QPointF viewportPos) const;
    QPointF interactivePoint(QPointF viewportPos) const;
    bool usesWorkspaceLayer() const;
    void updateHover(QPointF viewportPos);
    void clearHover();
    void setHovered(std::optional<QPointF> point) override;
    void repaintCanvasRect(const QRectF& canvasRect) override;

    // --- zoom (CanvasViewZoom.cpp) ---
    void zoomScaleChanged();
    void zoomToFitRequested();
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
    bool handleNativeGesture(QNativeGestureEvent* event);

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

    std::unique_ptr<CanvasDraftOverlays> draftOverlays_;

    ProjectStore& store_;
    QUuid projectID_;

    // The layer being painted live; a foreign write that changed its pixels ends the stroke.
    LiveLayerEdit liveLayer_;
    // A drag whose work was ended by a change from outside ignores its remaining events.
    bool dragAbandoned_ = false;

    // pointer
    std::optional<QPointF> hoveredCanvasPoint_;
    std::optional<QPointF> lastPointerViewportPos_;

    // scrolling and events
    double previousZoomScale_ = 1.0;
    int zoomScrollGeneration_ = 0;
    bool isRightMouseDrawing_ = false;
    bool isLeftDragging_ = false;
    bool leftDragOnWorkspaceLayer_ = false;
    QPointF leftDragStartPos_;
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
