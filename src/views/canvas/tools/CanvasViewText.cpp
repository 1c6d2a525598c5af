/*
 * Keeps a single text draft in activeTextDraft_ and mirrors it in the overlay widgets. Opening a
 * draft first commits the one before it; typing, moving, resizing and restyling then change the
 * draft and call placeDraftOverlays. Changes that alter the drawn text rebuild the preview before
 * that call, because placeTextOverlay only passes on the image it finds. A new style or box size
 * also sets textEditorNeedsConfigure, without which the editor would keep its old setup at an
 * unchanged zoom. Committing closes the draft first and writes to the project afterwards.
 */
#include "views/canvas/CanvasView.h"

#include "models/codecs/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

// A Text click opens a draft: a text area at a whole canvas pixel with its own copy of the
// text settings, typed into through the inline editor and drawn into its layer, as one step,
// only when it is committed.

using namespace CanvasTextDraftGeometry;

namespace {

// The draft's own copy of the text settings, taken when it opens and when they change.
void takeTextStyle(CanvasTextDraft& draft, const ProjectStore& store)
{
    // Only style is taken over. Text, position and box size stay, so restyling keeps what was
    // typed and where.
    draft.color = store.primaryColor();
    draft.fontFamily = store.textFontFamily();
    draft.isBold = store.textBold();
    draft.isItalic = store.textItalic();
    draft.isUnderlined = store.textUnderline();
    draft.isStruckThrough = store.textStrikethrough();
    draft.alignment = store.textAlignment();
    draft.fontSize = store.textFontSize();
}

// Returns null for an unknown id. The pointer leads into the project's own layer list, so it must
// not be kept across a write.
const PaintLayer* layerWithID(const PaintProject& project, const QUuid& id)
{
    for (const PaintLayer& layer : project.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

// Canvas size and position are parameters so that one routine serves both uses: the commit draws
// at the draft's point on the full canvas, the preview at 0,0 on a canvas the size of the box.
bool drawDraft(const CanvasTextDraft& d, PaintLayer& layer, double canvasWidth, double canvasHeight, CanvasPoint at)
{
    return LayerRasterService::drawText(d.text, layer, canvasWidth, canvasHeight, at, d.color, d.fontFamily, d.isBold,
                                        d.isItalic, d.isUnderlined, d.isStruckThrough, d.alignment, d.textBoxSize,
                                        d.fontSize);
}

}

void CanvasView::beginTextEditing(QPointF p)
{
    // Runs before the project is read, since the commit may replace the layer that the pointer
    // below refers to.
    commitActiveText();
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? layerWithID(*proj, proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    // Clicks outside are pulled to the border: on a canvas 100 wide, x 130 gives 100 and x -2.3
    // gives 0.
    const CanvasPoint corner{std::min(std::max(rounded(p.x()), 0.0), w), std::min(std::max(rounded(p.y()), 0.0), h)};
    CanvasTextDraft draft;
    draft.id = QUuid::createUuid();
    draft.point = corner;
    draft.layerID = layer->id;
    takeTextStyle(draft, store_);
    draft.textBoxSize = clampedTextBoxSize(requestedTextBoxSize(draft.fontSize), corner, w, h);
    activeTextDraft_ = draft;
    refreshTextPreview();
    draftOverlays_->textEditorNeedsConfigure = true;
    placeDraftOverlays();
}

void CanvasView::commitActiveText()
{
    if (!activeTextDraft_)
        return;
    // The draft is copied out and closed before anything is written, so code that runs during the
    // write finds no open draft. Resetting the drag starts keeps them from leaking into the next
    // draft.
    const CanvasTextDraft d = *activeTextDraft_;
    activeTextDraft_.reset();
    textDragStartPoint_.reset();
    textResizeStartSize_.reset();
    placeDraftOverlays();

    // Text of nothing but white space is dropped without a history step.
    if (d.text.trimmed().isEmpty())
        return;
    // Looked up by the draft's own layer id, as another layer may be selected by now.
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? layerWithID(*proj, d.layerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    PaintLayer drawn = *layer;
    // Nothing drawable, or pixels that could not be read or written: the layer keeps its own.
    if (!drawDraft(d, drawn, proj->canvasWidth, proj->canvasHeight, d.point))
        return;
    // The old value is put back instead of false, so a commit made inside another write leaves the
    // flag set for it.
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    writeProject([&](PaintProject& p) {
        for (PaintLayer& l : p.layers) {
            if (l.id == d.layerID)
                l = drawn;
        }
        p.lastModified = QDateTime::currentDateTimeUtc();
    });
    store_.recordHistory(projectID_, QStringLiteral("Text"), QStringLiteral("textformat"));
    isWritingProject_ = wasWriting;
}

void CanvasView::restyleTextDraft()
{
    if (!activeTextDraft_)
        return;
    CanvasTextDraft& d = *activeTextDraft_;
    takeTextStyle(d, store_);
    refreshTextPreview();
    draftOverlays_->textEditorNeedsConfigure = true;
    placeDraftOverlays();
}

void CanvasView::setTextDraftText(const QString& text)
{
    // Unchanged text stops here and saves a new preview drawing.
    if (!activeTextDraft_ || activeTextDraft_->text == text)
        return;
    activeTextDraft_->text = text;
    refreshTextPreview();
    placeDraftOverlays();
}

void CanvasView::moveTextDraft(QPointF translation)
{
    const PaintProject* proj = project();
    const double z = effectiveZoom();
    if (!proj || !activeTextDraft_ || !(z > 0))
        return;
    // The translation counts from the start of the drag, so it is added to a fixed start point. At
    // zoom 2 from x 10, translations of 6 and then 10 give 13 and then 15; adding to the current
    // point would give 18.
    if (!textDragStartPoint_)
        textDragStartPoint_ = activeTextDraft_->point;
    const CanvasPoint s0 = *textDragStartPoint_;
    activeTextDraft_->point = clampedTextPoint({s0.x + translation.x() / z, s0.y + translation.y() / z},
                                               activeTextDraft_->textBoxSize, proj->canvasWidth, proj->canvasHeight);
    placeDraftOverlays();
}

void CanvasView::resizeTextDraft(TextDraftResizeAxis axis, QPointF translation)
{
    const PaintProject* proj = project();
    const double z = effectiveZoom();
    if (!proj || !activeTextDraft_ || !(z > 0))
        return;
    if (!textResizeStartSize_)
        textResizeStartSize_ = activeTextDraft_->textBoxSize;
    const QSizeF s0 = *textResizeStartSize_;
    // An axis that is not dragged keeps its starting size: 100 by 40 at zoom 2, dragged
    // horizontally by (30, 20), asks for 115 by 40.
    const bool horizontal = axis == TextDraftResizeAxis::horizontal || axis == TextDraftResizeAxis::both;
    const bool vertical = axis == TextDraftResizeAxis::vertical || axis == TextDraftResizeAxis::both;
    const QSizeF size(horizontal ? s0.width() + translation.x() / z : s0.width(),
                      vertical ? s0.height() + translation.y() / z : s0.height());
    activeTextDraft_->textBoxSize
        = clampedTextBoxSize(size, activeTextDraft_->point, proj->canvasWidth, proj->canvasHeight);
    refreshTextPreview();
    draftOverlays_->textEditorNeedsConfigure = true;
    placeDraftOverlays();
}

// The preview is the commit's own drawing at the box's pixel size, so it shows the final pixels.
void CanvasView::refreshTextPreview()
{
    QImage& preview = draftOverlays_->textPreview;
    // Cleared first, so a failed drawing shows no preview instead of an outdated one.
    preview = QImage();
    if (!activeTextDraft_ || activeTextDraft_->text.isEmpty())
        return;
    const CanvasTextDraft& d = *activeTextDraft_;
    PaintLayer box;
    box.id = QUuid::createUuid();
    if (!drawDraft(d, box, d.textBoxSize.width(), d.textBoxSize.height(), CanvasPoint{0, 0}) || !box.bitmapPNGData)
        return;
    preview = PngCodec::decode(*box.bitmapPNGData).value_or(QImage());
}

void CanvasView::placeTextOverlay()
{
    CanvasDraftOverlays& o = *draftOverlays_;
    const double z = effectiveZoom();
    QWidget* const handles[] = {o.textMoveHandle, o.textRightHandle, o.textBottomHandle, o.textCornerHandle};
    if (!activeTextDraft_ || !project() || !(z > 0)) {
        // Acts only on the change from shown to hidden. Without this test, each later call would
        // pull the focus back to the canvas.
        if (!o.textEditor->isHidden()) {
            o.textFrame->hide();
            o.textEditor->hide();
            for (QWidget* h : handles)
                h->hide();
            o.textEditor->configure(QString(), o.textEditor->style());
            // Zero matches no valid zoom, so the next draft is sure to configure the editor.
            o.textEditorZoom = 0;
            if (hasAppeared_)
                viewport()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const CanvasTextDraft& d = *activeTextDraft_;
    const QPointF corner = canvasOriginInViewport() + QPointF(d.point.x * z, d.point.y * z);
    // At least 24 view pixels keep a small box usable: 10 wide at zoom 0.5 would be 5. Only the
    // frame grows; the draft's size and the preview's scale do not.
    const double fw = std::max(z * d.textBoxSize.width(), 24.0);
    const double fh = std::max(z * d.textBoxSize.height(), 24.0);
    const QRectF frame(corner, QSizeF(fw, fh));
    o.textFrame->setFrameRect(frame);
    o.textFrame->setPreview(o.textPreview, QSizeF(o.textPreview.width() * z, o.textPreview.height() * z));
    o.textEditor->setGeometry(frame.toAlignedRect());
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
    o.textRightHandle->centreOn(corner + QPointF(fw, fh / 2));
    o.textBottomHandle->centreOn(corner + QPointF(fw / 2, fh));
    o.textCornerHandle->centreOn(corner + QPointF(fw, fh));
    // Raised only when shown: raising repaints, and this runs on every repaint of the canvas.
    if (o.textEditor->isHidden()) {
        // The order of raising puts the editor above the frame and the handles above both.
        o.textFrame->show();
        o.textFrame->raise();
        o.textEditor->show();
        o.textEditor->raise();
        for (QWidget* h : handles) {
            h->show();
            h->raise();
        }
    }
}
