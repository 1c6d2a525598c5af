#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "models/ToolVocabulary.h"
#include "raster/MovedPixels.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/SelectionHandle.h"
#include "views/canvas/tools/CanvasTool.h"
#include "views/canvas/tools/LiveLayerEdit.h"

#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class CanvasToolContext;

// The selection tools: the rectangle, ellipse and lasso make a selection (Ctrl adds to it, Alt
// takes from it), the magic wand selects the area of similar colour, Move Selection moves and
// resizes the outline and Move Selected Pixels the pixels under it.
class SelectionTool : public CanvasTool {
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
    static constexpr std::chrono::milliseconds selectionAutoPanFrameInterval{16}; // about 1/60 s

    explicit SelectionTool(CanvasToolContext& context);

    // --- the drag ---
    // A drag on the canvas image works in interactive-view coordinates; one on the workspace,
    // the region tools' surface, in workspace coordinates.
    void press(const CanvasToolEvent& event) override;
    void move(const CanvasToolEvent& event) override;
    void release(const CanvasToolEvent& event) override;
    // A region is dragged out from anywhere in the workspace.
    bool takesWorkspaceDrags(PaintTool tool) const override { return createsSelectionRegion(tool); }
    // A selection past the canvas's left or top edge reaches beyond the canvas image: a move
    // tool's drag begins on its handles there (and, moving the outline, inside it).
    bool takesPressBeyondCanvasImage(PaintTool tool, QPointF local) const override;
    // A move of the selection or of its pixels is placed by where the pointer is.
    bool followsOnlyTheLatestPoint(PaintTool tool) const override
    {
        return tool == PaintTool::moveSelectedPixels || tool == PaintTool::moveSelection;
    }
    bool interruptDrag(bool keepsWork) override;
    // While pixels are lifted, the move goes on only while the layer still holds the pixels it
    // lifted them from.
    bool dragWorkStands() const override;
    void modifiersChanged(Qt::KeyboardModifiers flags) override { refreshSelectionForModifierChange(flags); }
    void stopSelectionAutoPan();
    // Whether an auto-pan tick is due: while none is, the view does not scroll by itself.
    bool hasPendingSelectionAutoPan() const { return selectionAutoPanTimer_.isActive(); }

    // --- what the canvas shows and offers ---
    // The project's pixel selection; else the floating pixels' size at the origin; else the
    // whole canvas when it is selected.
    std::optional<PixelSelection> currentSelection() const;
    bool canNudgeWithArrowKeys() const;
    // Moves the selection (and, with the pixel tool, its pixels) by whole canvas pixels.
    void nudge(QSizeF delta);
    const std::optional<MagicWandSeed>& magicWandSeed() const { return magicWandSeed_; }
    bool isCreatingSelection() const { return selectionCreationStartPoint_.has_value(); }
    bool isTransformingSelection() const { return selectionDragMode_.has_value(); }
    // The moved pixels over their layer while a pixel move runs (the canvas draws them in the
    // layer's place); null otherwise.
    const MovedPixels* movedPixels() const;
    const QUuid& movedLayerID() const { return activeSelectionLayerID_; }
    // The auto-pan step for a pointer in document coordinates, given the visible rectangle.
    static QSizeF selectionAutoPanDelta(QPointF pointer, const QRectF& visible, double edgeDistance);

private:
    // the drag and creation (SelectionTool.cpp)
    void interactiveDrag(QPointF local);
    void endInteractiveDrag(QPointF local);
    void workspaceDrag(QPointF workspace, bool ended);
    void updateSelectionGesture(const SelectionDragValue& value);
    void beginSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags);
    void updateSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags);
    CanvasPoint selectionCreationEndPoint(CanvasPoint start, CanvasPoint p, Qt::KeyboardModifiers flags) const;
    QRectF selectionRect(CanvasPoint start, CanvasPoint p, Qt::KeyboardModifiers flags) const;
    QRectF lassoSelectionRect() const;
    std::optional<PixelSelection> selectionAfterCombining(const PixelSelection& candidate) const;
    void writeSelectionBase();
    void finishSelectionCreation(std::optional<double> dragDistance);
    void finishSelectionGesture(std::optional<double> dragDistance);
    void resetSelectionCreation();
    // moving and resizing (SelectionToolTransform.cpp)
    std::optional<SelectionDragMode> selectionDragMode(QPointF local, const PixelSelection& selection) const;
    bool isCanvasLocation(QPointF local) const;
    void selectFullCanvasForMove();
    std::optional<PixelSelection> placedSelection(const SelectionDragValue& value, Qt::KeyboardModifiers flags) const;
    void transformSelectionOutline(const SelectionDragValue& value, Qt::KeyboardModifiers flags);
    void transformSelectedPixels(const SelectionDragValue& value, Qt::KeyboardModifiers flags);
    void updateLiveSelectionImage(const QRectF& target);
    // The layer's new bytes, the move composed into its pixels once (only the strips of the rows
    // that changed compressed again); its bytes as they are (none for an empty layer) when the
    // move changes none of its pixels. A failure of kind outOfMemory when the memory for its
    // image cannot be had, another when the bytes cannot be made.
    Result<std::optional<PngData>> composedMove(const PaintLayer& layer, const MovedPixels& moved);
    // Says on the status line why a move's pixels were not stored.
    void reportFailedMove(const QString& title, const Failure& failure);
    // A nudge of the selected pixels from `selection` to `moved`, dropped at once.
    void dropNudgedPixels(const PixelSelection& selection, const PixelSelection& moved);
    void finishSelectionTransform();
    void resetSelectionTransform();
    // the wand and nudges (SelectionToolWand.cpp)
    void selectMagicWandArea(CanvasPoint p);
    void refreshMagicWandSelectionForMatchChange();
    // Shift pressed or released during a selection drag reshapes it at once.
    void refreshSelectionForModifierChange(Qt::KeyboardModifiers flags);
    // auto-pan (SelectionToolAutoPan.cpp)
    void updateSelectionAutoPan(QPointF documentPoint);
    void runSelectionAutoPan();
    std::optional<QPointF> currentMouseDocumentPoint() const;

    CanvasToolContext& context_;

    // selection transform in progress: the pixels lifted (the layer's own, read through the
    // mask, never copied), and the move as the canvas shows it meanwhile, the layer with its hole
    // and the lifted pixels where they are now
    std::optional<MovedPixels> shownMove_;
    QImage liftedLayer_;
    QRect liftedRect_;
    std::optional<QImage> liftedMask_;
    // the drag carries the project's floating pixels, drawn where the selection is, and lifts none
    bool dragsFloatingSelection_ = false;
    // the layer's edit the drop composes the move into, and the memory made ready meanwhile for
    // what the drop makes
    LiveLayerEdit dropEdit_;
    std::optional<LargeImageAllocation::ReadyMemory> dropMemory_;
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
    // the drag under way: the tool it began with, where it began and where it is now
    PaintTool dragTool_ = PaintTool::rectangleSelect;
    std::optional<QPointF> selectionDragStart_;
    std::optional<QPointF> selectionDragLocation_;
    // auto-scroll
    QTimer selectionAutoPanTimer_; // one tick at a time, a frame after the last
    std::optional<QPointF> lastSelectionAutoPanDocumentPoint_;
    std::optional<QPointF> selectionPointerViewportPos_;
    // re-run seed
    std::optional<MagicWandSeed> magicWandSeed_;
};
