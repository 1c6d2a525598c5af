/*
 * Draws a dashed frame over an optional preview image, in a child widget slightly larger than the
 * frame. setFrameRect keeps the fractional rectangle in parent coordinates and fits whole-pixel
 * geometry round it; paintEvent subtracts that geometry to get local coordinates.
 */
#include "views/canvas/DraftFrameOverlay.h"

#include <QPainter>

#include <cmath>

DraftFrameOverlay::DraftFrameOverlay(Look look, QWidget* parent)
    : QWidget(parent)
    , look_(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DraftFrameOverlay::setFrameRect(const QRectF& frame)
{
    if (frame == frame_ && !isHidden())
        return;
    frame_ = frame;
    // The margin leaves room for the outer half of the stroke. A frame from 10.4 to 30.4 grows to
    // 8.4 to 32.4 and aligns to 8 to 33.
    const QRect outer = QRectF(frame.topLeft() - QPointF(margin, margin), frame.size() + QSizeF(2 * margin, 2 * margin))
                            .toAlignedRect();
    setGeometry(outer);
    update();
}

void DraftFrameOverlay::setPreview(const QImage& image, QSizeF displaySize)
{
    preview_ = image;
    previewSize_ = displaySize;
    update();
}

void DraftFrameOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Keeps the fraction lost in the geometry: 10.4 - 8 puts the edge at 2.4.
    const QRectF local(frame_.topLeft() - QPointF(geometry().topLeft()), frame_.size());
    if (!preview_.isNull() && previewSize_.width() > 0 && previewSize_.height() > 0) {
        // Canvas pixels stay hard at every zoom, as the canvas itself shows them.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(local.topLeft(), previewSize_), preview_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), look_.lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in line widths.
    pen.setDashPattern({look_.dash / look_.lineWidth, look_.gap / look_.lineWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (look_.cornerRadius > 0)
        painter.drawRoundedRect(local, look_.cornerRadius, look_.cornerRadius);
    else
        painter.drawRect(local);
}
