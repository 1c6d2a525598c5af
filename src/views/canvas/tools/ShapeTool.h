#pragma once

#include "views/canvas/CanvasShapeDraft.h"
#include "views/canvas/SelectionHandle.h"
#include "views/canvas/tools/StrokeTool.h"

#include <QRectF>

#include <optional>

class QWidget;
struct CanvasDraftOverlays;

// The Shapes tool. A drag is drawn like a line between its endpoints and ends in a draft: the
// shape painted on the live edit of its layer, with a frame and eight resize handles, restyled
// by the shape settings and written into the layer, as one step, only when it is committed.
class ShapeTool : public StrokeTool {
public:
    // The draft's frame and handles are made in the overlays, on the host widget.
    ShapeTool(CanvasToolContext& context, CanvasDraftOverlays& overlays, QWidget* host);

    bool hasDraft() const override { return activeDraft_.has_value(); }
    void commitDraft() override;
    void placeOverlay() override;
    void projectChanged() override;
    // A handle's drag under way keeps the draft up to its release.
    void deactivate() override;

    const std::optional<CanvasShapeDraft>& activeDraft() const { return activeDraft_; }

protected:
    void beforeStep() override;
    void style(PaintStroke& stroke) const override;
    // A Shapes drag ends in a draft instead.
    void finishRasterDrawing() override { finishShapeDrawing(); }
    void resetRasterDrawing() override;

private:
    ShapeToolConfiguration configuration() const;
    void finishShapeDrawing();
    // The shape settings changed: a draft takes them when they changed as a whole.
    void settingsChanged();
    void refreshActiveShapeStyle();
    void renderActiveShapeDraft();
    void resizeDraft(SelectionHandle handle, QPointF translation, Qt::KeyboardModifiers modifiers);
    // A handle was let go: a draft left under another tool is committed now.
    void handleReleased();

    CanvasDraftOverlays& overlays_;
    std::optional<CanvasShapeDraft> activeDraft_;
    std::optional<QRectF> resizeStartRect_;
    ShapeToolConfiguration lastConfiguration_;
};
