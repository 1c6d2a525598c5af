#include "views/panels/PanelChrome.h"

#include "views/panels/PanelShadowEffect.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace PanelChrome {

void addShadow(QWidget& panel)
{
    // Qt's blur radius spans the whole soft edge, twice what a shadow radius means elsewhere.
    panel.setGraphicsEffect(new PanelShadowEffect(20, QPointF(0, 4), QColor(0, 0, 0, 41), &panel));
}

QPainterPath shape(const QWidget& panel)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(panel.rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    return path;
}

void paintBackground(QPainter& painter, const QWidget& panel, bool outlined)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(panel), withOpacity(panel.palette().color(QPalette::Window), 0.94));
    painter.restore();
    if (outlined)
        paintOutline(painter, panel);
}

void paintOutline(QPainter& painter, const QWidget& panel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(separator(panel), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape(panel));
    painter.restore();
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

QColor accent(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }

QColor secondary(const QWidget& widget) { return withOpacity(widget.palette().color(QPalette::WindowText), 0.55); }

QColor separator(const QWidget& widget) { return withOpacity(widget.palette().color(QPalette::WindowText), 0.18); }

}
