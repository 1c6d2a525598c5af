// The canvas's side of the tools: the table that names each tool's family, and what the
// families may see and do through their context.
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/tools/ColorPickerTool.h"
#include "views/canvas/tools/NavigationTool.h"
#include "views/canvas/tools/TextTool.h"

#include <QDateTime>
#include <QScrollBar>

#include <cmath>
#include <initializer_list>

void CanvasView::setUpTools()
{
    // The families see the view only as their context.
    CanvasToolContext& context = *this;
    toolTable_.assign(allDeclaredPaintTools().size(), nullptr);
    auto family = [this](std::unique_ptr<CanvasTool> object, std::initializer_list<PaintTool> tools) {
        for (PaintTool tool : tools)
            toolTable_[size_t(tool)] = object.get();
        toolFamilies_.push_back(std::move(object));
    };
    family(std::make_unique<NavigationTool>(context), {PaintTool::zoom, PaintTool::pan});
    family(std::make_unique<ColorPickerTool>(context), {PaintTool::colorPicker});
    auto text = std::make_unique<TextTool>(context, *draftOverlays_, viewport());
    textTool_ = text.get();
    family(std::move(text), {PaintTool::text});
    placeDraftOverlays();
}

// --- the drafts' tools ---------------------------------------------------------------------------

const std::optional<CanvasTextDraft>& CanvasView::activeTextDraft() const
{
    static const std::optional<CanvasTextDraft> none;
    return textTool_ ? textTool_->activeDraft() : none;
}

void CanvasView::commitActiveText()
{
    if (textTool_)
        textTool_->commit();
}

CanvasTool* CanvasView::toolFor(PaintTool tool) const
{
    const auto index = size_t(tool);
    return index < toolTable_.size() ? toolTable_[index] : nullptr;
}

CanvasToolEvent CanvasView::toolEvent(QPointF local, Qt::KeyboardModifiers modifiers) const
{
    const QPointF viewportPos = lastPointerViewportPos_.value_or(leftDragStartPos_);
    return CanvasToolEvent{local, workspacePoint(viewportPos), viewportPos - leftDragStartPos_, modifiers};
}

// --- the context -------------------------------------------------------------------------------

const ProjectStore& CanvasView::settings() const { return store_; }

void CanvasView::changeLayer(const QUuid& layerID, const std::function<void(PaintLayer&)>& change,
                             const QString& historyTitle, const QString& historySymbol)
{
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    writeProject([&](PaintProject& p) {
        if (PaintLayer* layer = p.layer(layerID))
            change(*layer);
        p.lastModified = QDateTime::currentDateTimeUtc();
    });
    if (!historyTitle.isEmpty())
        store_.recordHistory(projectID_, historyTitle, historySymbol);
    isWritingProject_ = wasWriting;
}

void CanvasView::setPrimaryColor(const ColorValue& color) { store_.setPrimaryColor(color); }

void CanvasView::setZoomScale(double zoom) { store_.setZoomScale(zoom); }

void CanvasView::setScrollOrigin(QPointF origin)
{
    horizontalScrollBar()->setValue(int(std::lround(origin.x())));
    verticalScrollBar()->setValue(int(std::lround(origin.y())));
}

void CanvasView::requestRepaint() { viewport()->update(); }

void CanvasView::draftsChanged() { placeDraftOverlays(); }

void CanvasView::returnKeyboardFocus()
{
    if (hasAppeared_)
        viewport()->setFocus(Qt::OtherFocusReason);
}
