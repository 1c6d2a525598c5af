/*
 * Builds the widgets through which open shape and text drafts are edited, and ties the drafts to
 * the store's signals and the Escape key. Setup runs once: it creates the overlay holder, fills
 * it, places it, then connects the signals. From then on a setting change restyles the open shape,
 * while a tool change, Escape or the question about unsaved work commits drafts. Placing the
 * overlays also decides whether Escape is listened for.
 */
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/EscapeKeyHandlingView.h"
#include "views/canvas/InlineCanvasTextEditor.h"
#include "views/canvas/tools/TextTool.h"

namespace {

Qt::CursorShape resizeCursor(SelectionHandle handle)
{
    // Each named handle returns from inside the switch, so the arrow below is reached only by a
    // value outside these cases.
    switch (handle) {
    case SelectionHandle::topLeft:
    case SelectionHandle::bottomRight:
        return Qt::SizeFDiagCursor;
    case SelectionHandle::topRight:
    case SelectionHandle::bottomLeft:
        return Qt::SizeBDiagCursor;
    case SelectionHandle::left:
    case SelectionHandle::right:
        return Qt::SizeHorCursor;
    case SelectionHandle::top:
    case SelectionHandle::bottom:
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

}

CanvasDraftOverlays::~CanvasDraftOverlays()
{
    delete textEditor;
    delete textMoveHandle;
    delete textRightHandle;
    delete textBottomHandle;
    delete textCornerHandle;
    delete textFrame;
    // A QPointer turns null once its widget is destroyed elsewhere, and deleting null does
    // nothing, so a handle that went with its parent is not deleted twice.
    for (const QPointer<DraftHandle>& h : shapeHandles)
        delete h;
    delete shapeFrame;
}

// What the shape and text drafts share with the canvas: their overlay widgets, the settings
// they follow, the tool change and Escape that close them.

void CanvasView::setUpDrafts()
{
    // A draft is part of the work a close or quit asks about.
    connect(&store_, &ProjectStore::unsavedWorkQuestionWillBeAsked, this, &CanvasView::commitDrafts);
    // Made before anything is placed: placeDraftOverlays does nothing while this holder is null.
    draftOverlays_ = std::make_unique<CanvasDraftOverlays>();
    CanvasDraftOverlays& o = *draftOverlays_;
    QWidget* host = viewport();

    o.shapeFrame = new DraftFrameOverlay({1.25, 5, 3, 0}, host);
    for (SelectionHandle handle : allSelectionHandles) {
        auto* h = new DraftHandle(DraftHandle::Look::square, QSizeF(8, 8), 5, 1, host);
        h->setObjectName(QStringLiteral("shapeHandle.") + selectionHandleID(handle));
        h->setCursor(resizeCursor(handle));
        h->setTooltip(QStringLiteral("Resize Shape"),
                      QStringLiteral("Drag this handle to resize the active shape. Hold Shift to preserve its proportions."));
        // The handle is captured by value because the callback outlives the loop. The end of a
        // drag forgets the starting rectangle, so the next resize does not measure from an old
        // one.
        h->onChanged = [this, handle](QPointF t, Qt::KeyboardModifiers m) { resizeShapeDraft(handle, t, m); };
        h->onEnded = [this] { shapeResizeStartRect_.reset(); };
        o.shapeHandles[size_t(handle)] = h;
    }

    placeDraftOverlays();

    // Escape keeps the work rather than dropping it. With both drafts open, the first press closes
    // the text and a later one the shape.
    escapeView_->setOnEscape([this] {
        if (activeTextDraft())
            commitActiveText();
        else
            commitActiveShape();
    });

    // Recorded before the signals are connected, so the first signal is compared with the real
    // starting configuration and one that changes nothing restyles nothing.
    lastShapeConfiguration_ = shapeToolConfiguration();
    auto shapeSettingChanged = [this] {
        const ShapeToolConfiguration configuration = shapeToolConfiguration();
        if (configuration == lastShapeConfiguration_)
            return;
        lastShapeConfiguration_ = configuration;
        refreshActiveShapeStyle();
    };
    for (auto signal : {&ProjectStore::primaryColorChanged, &ProjectStore::secondaryColorChanged,
                        &ProjectStore::selectedShapeChanged, &ProjectStore::shapeDrawingModeChanged,
                        &ProjectStore::shapeOutlineWidthChanged})
        connect(&store_, signal, this, shapeSettingChanged);
    connect(&store_, &ProjectStore::paintBucketMatchPercentageChanged, this,
            &CanvasView::refreshPaintBucketFillForMatchChange);
    connect(&store_, &ProjectStore::selectedToolChanged, this, &CanvasView::toolChangedForDrafts);
}

// Each tool keeps only what it can go on working with: the bucket its seed for another match
// percentage, text its open text, shapes its open shape. Whatever belongs to the other tools is
// committed or, for the seed, forgotten.
void CanvasView::toolChangedForDrafts()
{
    switch (store_.selectedTool()) {
    case PaintTool::paintBucket:
        commitActiveText();
        commitActiveShape();
        break;
    case PaintTool::text:
        paintBucketSeed_.reset();
        commitActiveShape();
        break;
    case PaintTool::shapes:
        paintBucketSeed_.reset();
        commitActiveText();
        break;
    default:
        paintBucketSeed_.reset();
        commitActiveText();
        commitActiveShape();
        break;
    }
}

void CanvasView::commitDrafts()
{
    commitActiveText();
    commitActiveShape();
}

// Escape is taken only while a draft is open; otherwise the key is left alone.
void CanvasView::updateDraftEscape()
{
    if (escapeView_)
        escapeView_->setEnabled(activeTextDraft().has_value() || activeShapeDraft_.has_value());
}

void CanvasView::placeDraftOverlays()
{
    if (!draftOverlays_)
        return;
    placeShapeOverlay();
    if (textTool_)
        textTool_->placeOverlay();
    // Comes last, so it sees the drafts as they stand after both overlays were placed.
    updateDraftEscape();
}
