#include "views/canvas/CanvasRenderer.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <string>

namespace {

QImage blank()
{
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// What the painter's own aliased outline covers with a one-pixel pen.
QImage outlinedByThePen(const QRectF& rect, const QColor& color, QPointF shift)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.translate(shift);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color);
    pen.setWidthF(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    return image;
}

QImage outlinedByTheCanvas(const QRectF& rect, const QColor& color, QPointF shift)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.translate(shift);
    CanvasRenderer::drawOutline(painter, rect, color);
    return image;
}

// The canvas's shadow and border sit at fractions of a pixel at most zooms, and are faint: a
// pixel off, or one blended twice, shows as a line out of place or a dark corner.
TEST(CanvasRendererOutline, CoversThePixelsOfThePainterOutlineOnceEach)
{
    const QColor faint = QColor::fromRgbF(0, 0, 0, 0.08);
    const QColor border = QColor::fromRgbF(0.1, 0.2, 0.3, 0.45);
    for (const QColor& color : {faint, border}) {
        for (const QPointF shift : {QPointF(0, 0), QPointF(3, -2)}) {
            for (double x = 4; x < 5; x += 0.125) {
                for (double y = 9; y < 10; y += 0.25) {
                    for (const QSizeF size : {QSizeF(50, 40), QSizeF(50.5, 40.25), QSizeF(101.3, 70.9), QSizeF(3, 2)}) {
                        const QRectF rect(QPointF(x, y), size);
                        SCOPED_TRACE("rect " + std::to_string(x) + ", " + std::to_string(y) + " "
                                     + std::to_string(size.width()) + " x " + std::to_string(size.height())
                                     + " shifted by " + std::to_string(shift.x()));
                        ASSERT_EQ(outlinedByTheCanvas(rect, color, shift), outlinedByThePen(rect, color, shift));
                    }
                }
            }
        }
    }
}

// Under a scale (a high-density screen) the outline is as wide as the scale makes the pen.
TEST(CanvasRendererOutline, AScaledPainterDrawsThePenOutline)
{
    const QColor color = QColor::fromRgbF(0, 0, 0, 0.3);
    const QRectF rect(10.5, 8.25, 40, 30);
    QImage byPen = blank();
    {
        QPainter painter(&byPen);
        painter.scale(2, 2);
        QPen pen(color);
        pen.setWidthF(1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(rect);
    }
    QImage byCanvas = blank();
    {
        QPainter painter(&byCanvas);
        painter.scale(2, 2);
        CanvasRenderer::drawOutline(painter, rect, color);
    }
    EXPECT_EQ(byCanvas, byPen);
    EXPECT_NE(byCanvas, blank());
}

}
