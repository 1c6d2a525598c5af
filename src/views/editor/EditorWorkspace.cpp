#include "views/editor/EditorWorkspace.h"

#include <QChildEvent>
#include <QPainter>

namespace {

QSize preferredSize(const QWidget& widget)
{
    return widget.sizeHint().expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize());
}

}

EditorWorkspace::EditorWorkspace(QWidget* parent)
    : QWidget(parent)
{
}

void EditorWorkspace::setWidget(Place place, QWidget* widget)
{
    QWidget*& slot = places_[static_cast<int>(place)];
    if (slot == widget)
        return;
    if (slot)
        slot->deleteLater();
    slot = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    // Back to front: canvas, palette, history, bottom panels, status bar.
    for (QWidget* placed : places_)
        if (placed)
            placed->raise();
    arrange();
}

QWidget* EditorWorkspace::widget(Place place) const { return places_[static_cast<int>(place)]; }

void EditorWorkspace::resizeEvent(QResizeEvent*) { arrange(); }

bool EditorWorkspace::event(QEvent* event)
{
    // A panel that changes its size (the colour panel expanding) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void EditorWorkspace::childEvent(QChildEvent* event)
{
    // A panel deleted elsewhere leaves its place empty instead of dangling.
    if (event->type() == QEvent::ChildRemoved)
        for (QWidget*& slot : places_)
            if (slot == event->child())
                slot = nullptr;
    QWidget::childEvent(event);
}

void EditorWorkspace::arrange()
{
    const QRect area = rect();
    auto shown = [](QWidget* widget) { return widget && !widget->isHidden(); };
    if (QWidget* canvas = widget(Place::canvas))
        canvas->setGeometry(area.adjusted(0, canvasTopPadding, 0, 0));

    // Each panel first takes its corner. Where a window is too short for the two panels of one
    // side (the smallest window, a tall expanded colour panel, large fonts or a scaled screen),
    // the lower panel steps inwards beside the upper one instead of covering it: every control
    // stays where a click reaches it.
    QRect palette;
    if (QWidget* tools = widget(Place::toolPalette)) {
        palette = QRect(QPoint(leadingPanelMargin, panelEdgeMargin), preferredSize(*tools));
        tools->setGeometry(palette);
        if (!shown(tools))
            palette = QRect();
    }
    QRect layers;
    if (QWidget* panel = widget(Place::layersPanel)) {
        const QSize size = preferredSize(*panel);
        layers = QRect(QPoint(area.width() - panelEdgeMargin - size.width(), area.height() - panelEdgeMargin - size.height()),
                       size);
        panel->setGeometry(layers);
        if (!shown(panel))
            layers = QRect();
    }
    if (QWidget* colours = widget(Place::colorPanel)) {
        const QSize size = preferredSize(*colours);
        QRect frame(QPoint(leadingPanelMargin, area.height() - panelEdgeMargin - size.height()), size);
        if (!palette.isNull() && frame.top() < palette.bottom() + 1 + panelGap)
            frame.moveLeft(palette.right() + 1 + panelGap);
        colours->setGeometry(frame);
    }
    if (QWidget* history = widget(Place::historyPanel)) {
        const QSize size = preferredSize(*history);
        QRect frame(QPoint(area.width() - panelEdgeMargin - size.width(), panelEdgeMargin), size);
        if (!layers.isNull() && layers.top() < frame.bottom() + 1 + panelGap)
            frame.moveRight(layers.left() - 1 - panelGap);
        history->setGeometry(frame);
    }
    if (QWidget* status = widget(Place::statusBar)) {
        const int height = preferredSize(*status).height();
        status->setGeometry(0, area.height() - height, area.width(), height);
    }
}

void EditorWorkspace::paintEvent(QPaintEvent*)
{
    // The page colour around the canvas: a shade darker than the window.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
}
