#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/EscapeKeyHandlingView.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <algorithm>

CanvasDraftOverlays::~CanvasDraftOverlays()
{
    delete textEditor;
    delete textMoveHandle;
    delete textRightHandle;
    delete textBottomHandle;
    delete textCornerHandle;
    delete textFrame;
    for (const QPointer<DraftHandle>& h : shapeHandles)
        delete h;
    delete shapeFrame;
}

bool CanvasDraftOverlays::holdsShapeHandle() const
{
    return std::any_of(shapeHandles.begin(), shapeHandles.end(), [](const QPointer<DraftHandle>& h) { return h && h->isHeld(); });
}

bool CanvasDraftOverlays::holdsTextHandle() const
{
    for (const QPointer<DraftHandle>& h : {textMoveHandle, textRightHandle, textBottomHandle, textCornerHandle}) {
        if (h && h->isHeld())
            return true;
    }
    return false;
}

// What the shape and text drafts share with the canvas: their overlay widgets, and the tool
// change, the closing question and Escape that close them.

void CanvasView::setUpDrafts()
{
    // A draft is part of the work a close or quit asks about.
    connect(&store_, &ProjectStore::unsavedWorkQuestionWillBeAsked, this, &CanvasView::commitDrafts);
    // The families that keep drafts make their widgets in here.
    draftOverlays_ = std::make_unique<CanvasDraftOverlays>();
    escapeView_->setOnEscape([this] { commitDrafts(); });
    connect(&store_, &ProjectStore::selectedToolChanged, this, &CanvasView::toolChanged);
}

void CanvasView::toolChanged()
{
    CanvasTool* chosen = toolFor(store_.selectedTool());
    for (const std::unique_ptr<CanvasTool>& family : toolFamilies_) {
        if (family.get() != chosen)
            family->deactivate();
    }
}

void CanvasView::commitDrafts()
{
    for (const std::unique_ptr<CanvasTool>& family : toolFamilies_)
        family->commitDraft();
}

void CanvasView::updateDraftEscape()
{
    if (!escapeView_)
        return;
    bool hasDraft = false;
    for (const std::unique_ptr<CanvasTool>& family : toolFamilies_)
        hasDraft = hasDraft || family->hasDraft();
    escapeView_->setEnabled(hasDraft);
}

void CanvasView::placeDraftOverlays()
{
    if (!draftOverlays_)
        return;
    for (const std::unique_ptr<CanvasTool>& family : toolFamilies_)
        family->placeOverlay();
    updateDraftEscape();
}
