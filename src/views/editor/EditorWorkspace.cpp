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
    if (QWidget* canvas = widget(Place::canvas))
        canvas->setGeometry(area.adjusted(0, canvasTopPadding, 0, 0));
    if (QWidget* palette = widget(Place::toolPalette)) {
        const QSize size = preferredSize(*palette);
        palette->setGeometry(leadingPanelMargin, panelEdgeMargin, size.width(), size.height());
    }
    if (QWidget* history = widget(Place::historyPanel)) {
        const QSize size = preferredSize(*history);
        history->setGeometry(area.width() - panelEdgeMargin - size.width(), panelEdgeMargin, size.width(), size.height());
    }
    if (QWidget* colours = widget(Place::colorPanel)) {
        const QSize size = preferredSize(*colours);
        colours->setGeometry(leadingPanelMargin, area.height() - panelEdgeMargin - size.height(), size.width(), size.height());
    }
    if (QWidget* layers = widget(Place::layersPanel)) {
        const QSize size = preferredSize(*layers);
        layers->setGeometry(area.width() - panelEdgeMargin - size.width(), area.height() - panelEdgeMargin - size.height(),
                            size.width(), size.height());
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
