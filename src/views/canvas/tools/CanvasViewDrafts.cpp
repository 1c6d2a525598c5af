#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/EscapeKeyHandlingView.h"
#include "views/canvas/InlineCanvasTextEditor.h"

namespace {

Qt::CursorShape resizeCursor(SelectionHandle handle)
{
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
        h->onChanged = [this, handle](QPointF t, Qt::KeyboardModifiers m) { resizeShapeDraft(handle, t, m); };
        h->onEnded = [this] { shapeResizeStartRect_.reset(); };
        o.shapeHandles[size_t(handle)] = h;
    }

    o.textFrame = new DraftFrameOverlay({1.25, 4, 3, 3}, host);
    o.textEditor = new InlineCanvasTextEditor(host);
    o.textEditor->onTextChanged = [this](const QString& text) { setTextDraftText(text); };
    o.textEditor->onCommit = [this] { commitActiveText(); };
    auto textHandle = [&](const char* name, QSizeF size, double minimumDistance, const QString& title,
                          const QString& description) {
        auto* h = new DraftHandle(DraftHandle::Look::rounded, size, 5, minimumDistance, host);
        h->setObjectName(QString::fromLatin1(name));
        h->setTooltip(title, description);
        return h;
    };
    const QString resizeTitle = QStringLiteral("Resize Text Area");
    o.textMoveHandle = textHandle("textMoveHandle", QSizeF(10, 10), 2, QStringLiteral("Move Text Area"),
                                  QStringLiteral("Drags the text area without changing its size."));
    o.textMoveHandle->onChanged = [this](QPointF t, Qt::KeyboardModifiers) { moveTextDraft(t); };
    o.textMoveHandle->onEnded = [this] { textDragStartPoint_.reset(); };
    o.textRightHandle = textHandle("textRightHandle", QSizeF(7, 22), 1, resizeTitle,
                                   QStringLiteral("Drags the right edge to change the text area width."));
    o.textBottomHandle = textHandle("textBottomHandle", QSizeF(22, 7), 1, resizeTitle,
                                    QStringLiteral("Drags the bottom edge to change the text area height."));
    o.textCornerHandle = textHandle("textCornerHandle", QSizeF(10, 10), 1, resizeTitle,
                                    QStringLiteral("Drags the corner to change the text area width and height."));
    o.textMoveHandle->setCursor(Qt::SizeAllCursor);
    o.textRightHandle->setCursor(Qt::SizeHorCursor);
    o.textBottomHandle->setCursor(Qt::SizeVerCursor);
    o.textCornerHandle->setCursor(Qt::SizeFDiagCursor);
    const std::pair<DraftHandle*, TextDraftResizeAxis> resizers[] = {
        {o.textRightHandle, TextDraftResizeAxis::horizontal},
        {o.textBottomHandle, TextDraftResizeAxis::vertical},
        {o.textCornerHandle, TextDraftResizeAxis::both},
    };
    for (const auto& [h, axis] : resizers) {
        h->onChanged = [this, axis = axis](QPointF t, Qt::KeyboardModifiers) { resizeTextDraft(axis, t); };
        h->onEnded = [this] { textResizeStartSize_.reset(); };
    }

    placeDraftOverlays();

    escapeView_->setOnEscape([this] {
        if (activeTextDraft_)
            commitActiveText();
        else
            commitActiveShape();
    });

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
    for (auto signal : {&ProjectStore::primaryColorChanged, &ProjectStore::textFontFamilyChanged,
                        &ProjectStore::textFontSizeChanged, &ProjectStore::textAlignmentChanged,
                        &ProjectStore::textBoldChanged, &ProjectStore::textItalicChanged,
                        &ProjectStore::textUnderlineChanged, &ProjectStore::textStrikethroughChanged})
        connect(&store_, signal, this, &CanvasView::restyleTextDraft);
    connect(&store_, &ProjectStore::paintBucketMatchPercentageChanged, this,
            &CanvasView::refreshPaintBucketFillForMatchChange);
    connect(&store_, &ProjectStore::selectedToolChanged, this, &CanvasView::toolChangedForDrafts);
}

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

void CanvasView::updateDraftEscape()
{
    if (escapeView_)
        escapeView_->setEnabled(activeTextDraft_.has_value() || activeShapeDraft_.has_value());
}

void CanvasView::placeDraftOverlays()
{
    if (!draftOverlays_)
        return;
    placeShapeOverlay();
    placeTextOverlay();
    updateDraftEscape();
}
