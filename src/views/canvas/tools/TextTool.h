#pragma once

#include "views/canvas/CanvasTextDraft.h"
#include "views/canvas/tools/CanvasTool.h"

#include <optional>

class CanvasToolContext;
class QWidget;
struct CanvasDraftOverlays;

// The Text tool. A click opens a draft: a text area at a whole canvas pixel with its own copy
// of the text settings, typed into through the inline editor and drawn into its layer, as one
// step, only when it is committed. Every way of closing a draft commits it; one that cannot
// draw is dropped silently.
class TextTool : public CanvasTool {
public:
    // The draft's editor, frame and handles are made in the overlays, on the host widget.
    TextTool(CanvasToolContext& context, CanvasDraftOverlays& overlays, QWidget* host);

    void release(const CanvasToolEvent& event) override;
    bool hasDraft() const override { return activeTextDraft_.has_value(); }
    void commitDraft() override;
    // Puts the editor, frame and handles where the draft is now, or hides them.
    void placeOverlay() override;
    // A handle's drag under way keeps the draft up to its release.
    void deactivate() override;

    const std::optional<CanvasTextDraft>& activeDraft() const { return activeTextDraft_; }

private:
    void beginTextEditing(QPointF canvasPoint);
    void restyle();
    void setText(const QString& text);
    void moveDraft(QPointF translation);
    void resizeDraft(TextDraftResizeAxis axis, QPointF translation);
    void refreshPreview();
    // A handle was let go: a draft left under another tool is committed now.
    void handleReleased();

    CanvasToolContext& context_;
    CanvasDraftOverlays& overlays_;
    std::optional<CanvasTextDraft> activeTextDraft_;
    std::optional<CanvasPoint> textDragStartPoint_;
    std::optional<QSizeF> textResizeStartSize_;
};
