/*
 * Runs a text draft from click to committed layer. Releasing the pointer opens a draft on the
 * selected layer, then the inline editor, the handles and the store's change signals each alter
 * that one draft and announce it through draftsChanged(). Canvas coordinates are kept in the
 * draft, and placeOverlay() turns them into viewport positions with the current zoom. Preview and
 * commit share one drawing helper, and committing empties the draft before it touches the project.
 * The overlays struct is shared state: it holds the widgets, the preview image and the flag that
 * makes the editor take the draft's values again.
 */
#include "views/canvas/tools/TextTool.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/InlineCanvasTextEditor.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <algorithm>
#include <cmath>

using namespace CanvasTextDraftGeometry;

namespace {

// The draft's own copy of the text settings, taken when it opens and when they change.
void takeTextStyle(CanvasTextDraft& draft, const ProjectStore& store)
{
    // Text, position, box size and layer are left alone, so restyling an open draft keeps what was
    // typed and where it stands.
    draft.color = store.primaryColor();
    draft.fontFamily = store.textFontFamily();
    draft.isBold = store.textBold();
    draft.isItalic = store.textItalic();
    draft.isUnderlined = store.textUnderline();
    draft.isStruckThrough = store.textStrikethrough();
    draft.alignment = store.textAlignment();
    draft.fontSize = store.textFontSize();
}

// Draws into the layer passed in, so callers hand over a copy or a scratch layer. The canvas size
// is whatever surface the caller wants: the commit passes the project's size and the draft's
// point, the preview passes the box's size and the origin.
LayerRasterService::EditOutcome drawDraft(PixelCache& pixels, const CanvasTextDraft& d, PaintLayer& layer,
                                          double canvasWidth, double canvasHeight, CanvasPoint at)
{
    return LayerRasterService::drawText(pixels, d.text, layer, canvasWidth, canvasHeight, at, d.color, d.fontFamily,
                                        d.isBold, d.isItalic, d.isUnderlined, d.isStruckThrough, d.alignment,
                                        d.textBoxSize, d.fontSize);
}

}

TextTool::TextTool(CanvasToolContext& context, CanvasDraftOverlays& overlays, QWidget* host)
    : context_(context)
    , overlays_(overlays)
{
    CanvasDraftOverlays& o = overlays_;
    o.textFrame = new DraftFrameOverlay({1.25, 4, 3, 3}, host);
    o.textEditor = new InlineCanvasTextEditor(host);
    // Editor input comes back through these two callbacks; the tool does not read the editor's
    // text at commit time, it relies on the draft already holding it.
    o.textEditor->onTextChanged = [this](const QString& text) { setText(text); };
    o.textEditor->onCommit = [this] { commitDraft(); };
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
    // The handle reports its translation in viewport pixels. The first change of a drag stores the
    // starting point, and the end clears it so that the next drag starts from where this one
    // stopped.
    o.textMoveHandle->onChanged = [this](QPointF t, Qt::KeyboardModifiers) { moveDraft(t); };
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
        // The axis is copied into the lambda because the table it comes from is a local that is
        // gone once the constructor returns.
        h->onChanged = [this, axis = axis](QPointF t, Qt::KeyboardModifiers) { resizeDraft(axis, t); };
        h->onEnded = [this] { textResizeStartSize_.reset(); };
    }
    for (DraftHandle* h : {o.textMoveHandle.data(), o.textRightHandle.data(), o.textBottomHandle.data(),
                           o.textCornerHandle.data()})
        h->onReleased = [this] { handleReleased(); };

    const ProjectStore& settings = context_.settings();
    // The braced list deduces a single pointer type, so a signal added here must have the same
    // signature as the others.
    for (auto signal : {&ProjectStore::primaryColorChanged, &ProjectStore::textFontFamilyChanged,
                        &ProjectStore::textFontSizeChanged, &ProjectStore::textAlignmentChanged,
                        &ProjectStore::textBoldChanged, &ProjectStore::textItalicChanged,
                        &ProjectStore::textUnderlineChanged, &ProjectStore::textStrikethroughChanged})
        connect(&settings, signal, this, &TextTool::restyle);
}

// The draft opens where the pointer is let go, with that point first brought inside the canvas.
void TextTool::release(const CanvasToolEvent& event)
{
    // A draft exists only while the Text tool is selected: a click that ends under another tool
    // opens none.
    if (context_.settings().selectedTool() == PaintTool::text)
        beginTextEditing(context_.clampedCanvasPoint(event.local));
}

// As a shape's: a draft whose handle is held stays open through a change of tool until the
// handle's release.
void TextTool::deactivate()
{
    if (!overlays_.holdsTextHandle())
        commitDraft();
}

void TextTool::handleReleased()
{
    // Completes what deactivate() put off while a handle was held. Under the Text tool the draft
    // simply stays open for further changes.
    if (context_.settings().selectedTool() != PaintTool::text)
        commitDraft();
}

void TextTool::beginTextEditing(QPointF p)
{
    // Commit the earlier draft before looking up the project and layer: the commit may replace
    // that layer's contents. It also means the earlier text is kept even when the new draft is
    // refused below.
    commitDraft();
    const PaintProject* proj = context_.project();
    const PaintLayer* layer = proj ? proj->layer(proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    // Rounded first, then limited to 0 through the canvas size. On a canvas 800 wide, an x of
    // 120.4 becomes 120 and an x of 803 becomes 800.
    const CanvasPoint corner{std::min(std::max(rounded(p.x()), 0.0), w), std::min(std::max(rounded(p.y()), 0.0), h)};
    CanvasTextDraft draft;
    draft.id = QUuid::createUuid();
    draft.point = corner;
    draft.layerID = layer->id;
    takeTextStyle(draft, context_.settings());
    // Needs the font size copied just above and the corner, since the requested size depends on
    // the first and its limit on the second.
    draft.textBoxSize = clampedTextBoxSize(requestedTextBoxSize(draft.fontSize), corner, w, h);
    activeTextDraft_ = draft;
    // With no text yet this only clears the image, so a previous draft's preview cannot show in
    // the new box.
    refreshPreview();
    overlays_.textEditorNeedsConfigure = true;
    context_.draftsChanged();
}

// Closes the draft first and draws second. Whatever happens to the drawing, the draft is gone
// afterwards.
void TextTool::commitDraft()
{
    if (!activeTextDraft_)
        return;
    // Work from a copy and empty the member before notifying anyone: a commitDraft() reached again
    // from the calls below finds no draft and returns, so the text cannot be drawn twice.
    const CanvasTextDraft d = *activeTextDraft_;
    activeTextDraft_.reset();
    textDragStartPoint_.reset();
    textResizeStartSize_.reset();
    context_.draftsChanged();

    // Whitespace alone leaves no history step. Trimming is only for this test; text that passes is
    // drawn with its outer spaces intact.
    if (d.text.trimmed().isEmpty())
        return;
    const PaintProject* proj = context_.project();
    // Looked up by the id stored at opening, not by the current selection, so the text goes to the
    // layer that was clicked for. That layer may have been removed, hidden or locked since.
    const PaintLayer* layer = proj ? proj->layer(d.layerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    // Draw into a copy, so a failure part way leaves the project's layer as it was.
    PaintLayer drawn = *layer;
    const QString title = QStringLiteral("Text");
    // Text that is there always draws into a box of a pixel or more: what fails here is the
    // layer's pixels, which could not be read or written. The layer keeps its own.
    const LayerRasterService::EditOutcome outcome =
        drawDraft(context_.pixels(), d, drawn, proj->canvasWidth, proj->canvasHeight, d.point);
    if (!outcome) {
        // A failed outcome may carry no failure value; that case is reported as an edit that could
        // not be stored.
        const std::optional<Failure>& failure = outcome.failure();
        if (failure && failure->kind == FailureKind::outOfMemory)
            context_.reportUnpaintableEdit(title);
        else if (failure)
            context_.showFailure(title + QStringLiteral(" failed: ") + failure->description);
        else
            context_.reportUnstoredEdit(title);
        return;
    }
    context_.changeLayer(d.layerID, [&](PaintLayer& l) { l = drawn; }, title, QStringLiteral("textformat"));
}

void TextTool::restyle()
{
    // Store changes arrive whether or not a draft is open.
    if (!activeTextDraft_)
        return;
    CanvasTextDraft& d = *activeTextDraft_;
    // The box keeps its size even when the font size changed; only opening a draft derives the box
    // from the font.
    takeTextStyle(d, context_.settings());
    refreshPreview();
    overlays_.textEditorNeedsConfigure = true;
    context_.draftsChanged();
}

void TextTool::setText(const QString& text)
{
    // Repeated identical text costs no redraw or notification.
    if (!activeTextDraft_ || activeTextDraft_->text == text)
        return;
    activeTextDraft_->text = text;
    // The configure flag stays unset here because the editor already has this text; setting it
    // would push the text back into the editor while the user types.
    refreshPreview();
    context_.draftsChanged();
}

void TextTool::moveDraft(QPointF translation)
{
    const PaintProject* proj = context_.project();
    const double z = context_.zoom();
    // Written as a negated comparison so that a NaN zoom is refused along with zero and negative
    // ones before the division.
    if (!proj || !activeTextDraft_ || !(z > 0))
        return;
    if (!textDragStartPoint_)
        textDragStartPoint_ = activeTextDraft_->point;
    const CanvasPoint s0 = *textDragStartPoint_;
    // Translation counts from the drag's start, so it is added to the stored start and not to the
    // current point. From x 40 at zoom 2, a translation of 30 gives 55 and a later one of 50 gives
    // 65, before limiting.
    activeTextDraft_->point = clampedTextPoint({s0.x + translation.x() / z, s0.y + translation.y() / z},
                                               activeTextDraft_->textBoxSize, proj->canvasWidth, proj->canvasHeight);
    // No new preview is needed: it is drawn relative to the box's own corner, so moving the box
    // does not change it.
    context_.draftsChanged();
}

void TextTool::resizeDraft(TextDraftResizeAxis axis, QPointF translation)
{
    const PaintProject* proj = context_.project();
    const double z = context_.zoom();
    if (!proj || !activeTextDraft_ || !(z > 0))
        return;
    if (!textResizeStartSize_)
        textResizeStartSize_ = activeTextDraft_->textBoxSize;
    // Same scheme as moving: the size at the start of the drag plus the whole translation. A box
    // 120 by 40 at zoom 0.5, with its right handle moved by 30, asks for 180 by 40.
    const QSizeF s0 = *textResizeStartSize_;
    const bool horizontal = axis == TextDraftResizeAxis::horizontal || axis == TextDraftResizeAxis::both;
    const bool vertical = axis == TextDraftResizeAxis::vertical || axis == TextDraftResizeAxis::both;
    const QSizeF size(horizontal ? s0.width() + translation.x() / z : s0.width(),
                      vertical ? s0.height() + translation.y() / z : s0.height());
    activeTextDraft_->textBoxSize
        = clampedTextBoxSize(size, activeTextDraft_->point, proj->canvasWidth, proj->canvasHeight);
    refreshPreview();
    // The editor's style includes the box size, so it must be configured again.
    overlays_.textEditorNeedsConfigure = true;
    context_.draftsChanged();
}

// The preview is the commit's own drawing at the box's pixel size, so it shows the final pixels.
void TextTool::refreshPreview()
{
    QImage& preview = overlays_.textPreview;
    // Cleared before any early return, so a draft that is empty or fails to draw shows no outdated
    // image.
    preview = QImage();
    if (!activeTextDraft_ || activeTextDraft_->text.isEmpty())
        return;
    const CanvasTextDraft& d = *activeTextDraft_;
    // A scratch layer the size of the box, never added to the project. Drawing failures are not
    // reported here; the preview just stays empty.
    PaintLayer box;
    box.id = QUuid::createUuid();
    if (!drawDraft(context_.pixels(), d, box, d.textBoxSize.width(), d.textBoxSize.height(), CanvasPoint{0, 0}) || !box.bitmapPNGData)
        return;
    preview = context_.pixels().decode(*box.bitmapPNGData).value_or(QImage());
}

void TextTool::placeOverlay()
{
    CanvasDraftOverlays& o = overlays_;
    const double z = context_.zoom();
    QWidget* const handles[] = {o.textMoveHandle, o.textRightHandle, o.textBottomHandle, o.textCornerHandle};
    if (!activeTextDraft_ || !context_.project() || !(z > 0)) {
        // The editor's hidden state stands for the whole group. Testing it makes the hiding and
        // the return of keyboard focus happen once, not on each later call without a draft.
        if (!o.textEditor->isHidden()) {
            o.textFrame->hide();
            o.textEditor->hide();
            for (QWidget* h : handles)
                h->hide();
            o.textEditor->configure(QString(), o.textEditor->style());
            // Zero can never equal a usable zoom, so the next draft shown is certain to configure
            // the editor.
            o.textEditorZoom = 0;
            context_.returnKeyboardFocus();
        }
        return;
    }
    const CanvasTextDraft& d = *activeTextDraft_;
    const QPointF corner = context_.canvasOriginInViewport() + QPointF(d.point.x * z, d.point.y * z);
    // Frame sides stay at least 24 viewport pixels so a small box can still be seen and grabbed. A
    // width of 40 at zoom 0.25 would be 10 and becomes 24; the draft's own size is unchanged.
    const double fw = std::max(z * d.textBoxSize.width(), 24.0);
    const double fh = std::max(z * d.textBoxSize.height(), 24.0);
    const QRectF frame(corner, QSizeF(fw, fh));
    o.textFrame->setFrameRect(frame);
    o.textFrame->setPreview(o.textPreview, QSizeF(o.textPreview.width() * z, o.textPreview.height() * z));
    o.textEditor->setGeometry(frame.toAlignedRect());
    // Configure only after a draft change that asked for it or a change of zoom, as moving the box
    // alone needs just new geometry.
    if (o.textEditorNeedsConfigure || z != o.textEditorZoom) {
        InlineCanvasTextEditor::Style style;
        style.textBoxSize = d.textBoxSize;
        style.color = d.color;
        style.fontFamily = d.fontFamily;
        style.isBold = d.isBold;
        style.isItalic = d.isItalic;
        style.isUnderlined = d.isUnderlined;
        style.isStruckThrough = d.isStruckThrough;
        style.alignment = d.alignment;
        style.fontSize = d.fontSize;
        style.zoomScale = z;
        o.textEditor->configure(d.text, style);
        o.textEditorNeedsConfigure = false;
        o.textEditorZoom = z;
    }
    o.textMoveHandle->centreOn(corner);
    // Placed from the widened frame sizes, so the handles sit on the visible edges even when the
    // minimum applies.
    o.textRightHandle->centreOn(corner + QPointF(fw, fh / 2));
    o.textBottomHandle->centreOn(corner + QPointF(fw / 2, fh));
    o.textCornerHandle->centreOn(corner + QPointF(fw, fh));
    // Raised only when shown: raising repaints, and this runs on every repaint of the canvas.
    if (o.textEditor->isHidden()) {
        o.textFrame->show();
        o.textFrame->raise();
        o.textEditor->show();
        o.textEditor->raise();
        // Raised last, so the handles lie above the editor and can be grabbed where they overlap
        // it.
        for (QWidget* h : handles) {
            h->show();
            h->raise();
        }
    }
}
