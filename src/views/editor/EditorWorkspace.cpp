#include "views/editor/EditorWorkspace.h"

#include "views/editor/ToolsPalette.h"
#include "views/panels/ColorPaletteView.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace {

QSize preferredSize(const QWidget& widget)
{
    return widget.sizeHint().expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize());
}

// Qt treats every setGeometry as a change, even to the same place: a panel then paints itself and
// everything on it again instead of its kept picture. The workspace is laid out again whenever a
// widget in it asks (the status bar's text changes at every move of the pointer).
void place(QWidget& widget, const QRect& where)
{
    if (widget.geometry() != where)
        widget.setGeometry(where);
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
    // The panels stand clear of the canvas's scroll bars, which come and go with the zoom.
    if (auto* canvas = qobject_cast<QAbstractScrollArea*>(widget); canvas && place == Place::canvas) {
        canvas->horizontalScrollBar()->installEventFilter(this);
        canvas->verticalScrollBar()->installEventFilter(this);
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

bool EditorWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // After the canvas has finished laying out its scroll bars.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QScrollBar*>(watched))
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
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

bool EditorWorkspace::shown(Place place) const
{
    const QWidget* placed = widget(place);
    return placed && !placed->isHidden();
}

int EditorWorkspace::statusBarHeight() const
{
    const QWidget* status = widget(Place::statusBar);
    return status ? preferredSize(*status).height() : 0;
}

QRect EditorWorkspace::canvasPlace() const
{
    return rect().adjusted(0, canvasTopPadding, 0, -statusBarHeight());
}

QScrollBar* EditorWorkspace::shownScrollBar(Qt::Orientation orientation) const
{
    auto* canvas = qobject_cast<QAbstractScrollArea*>(widget(Place::canvas));
    if (!canvas || !shown(Place::canvas))
        return nullptr;
    QScrollBar* bar = orientation == Qt::Horizontal ? canvas->horizontalScrollBar() : canvas->verticalScrollBar();
    return bar->isVisibleTo(canvas) ? bar : nullptr;
}

// The canvas lays its scroll bars along its bottom and trailing edges, each as thick as its
// size hint.
int EditorWorkspace::clearOfScrollBar(int edge, Qt::Orientation orientation) const
{
    const QScrollBar* bar = shownScrollBar(orientation);
    if (!bar)
        return edge;
    const QRect place = canvasPlace();
    const int barStart = orientation == Qt::Horizontal ? place.bottom() + 1 - bar->sizeHint().height()
                                                       : place.right() + 1 - bar->sizeHint().width();
    return edge > barStart ? barStart - panelGap : edge;
}

int EditorWorkspace::panelsBottom() const { return clearOfScrollBar(height() - panelEdgeMargin, Qt::Horizontal); }

// The palette in the top-leading corner and the colour panel in the bottom-leading corner.
// Where both do not fit one above the other with two cells to a row, the palette takes more
// cells to a row, as long as it stays within the colour panel's width; where even that is not
// enough, the colour panel stands beside the palette, and the palette takes as many cells to
// a row as the workspace's height asks.
EditorWorkspace::LeadingSide EditorWorkspace::leadingSide(QSize colours) const
{
    const int bandTop = panelEdgeMargin;
    const int bandBottom = panelsBottom();
    const int band = bandBottom - bandTop;
    auto* tools = qobject_cast<ToolsPalette*>(widget(Place::toolPalette));
    const bool hasPalette = tools && shown(Place::toolPalette);
    const bool hasColours = shown(Place::colorPanel);

    LeadingSide side;
    int columns = ToolsPalette::designedColumns;
    bool stacked = true;
    if (tools) {
        const auto fewestColumnsWithin = [&](int room, int widest) -> std::optional<int> {
            for (int k = ToolsPalette::designedColumns; k <= ToolsPalette::mostColumns(); ++k) {
                const QSize size = tools->sizeForColumns(k);
                if (size.width() > widest)
                    break;
                if (size.height() <= room)
                    return k;
            }
            return std::nullopt;
        };
        const int designedWidth = tools->sizeForColumns(ToolsPalette::designedColumns).width();
        if (!hasPalette || !hasColours) {
            columns = fewestColumnsWithin(band, QWIDGETSIZE_MAX).value_or(ToolsPalette::mostColumns());
        } else if (const std::optional<int> k =
                       fewestColumnsWithin(band - panelGap - colours.height(), std::max(colours.width(), designedWidth))) {
            columns = *k;
        } else {
            stacked = false;
            columns = fewestColumnsWithin(band, QWIDGETSIZE_MAX).value_or(ToolsPalette::mostColumns());
        }
        side.paletteColumns = columns;
        side.palette = QRect(QPoint(leadingPanelMargin, bandTop), tools->sizeForColumns(columns));
    }
    // Taller than the room above the scroll bar (expanded, on the smallest window at a large
    // scale), the colour panel gives up its top margin before it covers the scroll bar.
    side.colours = QRect(QPoint(leadingPanelMargin, std::max(bandBottom - colours.height(), 0)), colours);
    if (hasPalette && !stacked)
        side.colours.moveLeft(side.palette.right() + 1 + panelGap);
    return side;
}

// The history panel in the top-trailing corner and the layers panel in the bottom-trailing
// corner. Where both do not fit one above the other, the history panel gives up rows, then
// the layers list, each down to its smallest; only then does the history panel step inwards
// beside the layers panel.
EditorWorkspace::TrailingSide EditorWorkspace::trailingSide() const
{
    const int bandTop = panelEdgeMargin;
    const int bandBottom = panelsBottom();
    const int band = bandBottom - bandTop;
    const auto smallest = [](const QWidget& panel) {
        return panel.minimumSizeHint().expandedTo(panel.minimumSize()).boundedTo(preferredSize(panel));
    };

    QSize history = widget(Place::historyPanel) ? preferredSize(*widget(Place::historyPanel)) : QSize();
    QSize layers = widget(Place::layersPanel) ? preferredSize(*widget(Place::layersPanel)) : QSize();
    bool besideLayers = false;
    if (shown(Place::historyPanel) && shown(Place::layersPanel)) {
        int excess = history.height() + panelGap + layers.height() - band;
        const auto giveUp = [&excess](QSize& size, int least) {
            const int cut = std::clamp(excess, 0, std::max(size.height() - least, 0));
            size.setHeight(size.height() - cut);
            excess -= cut;
        };
        giveUp(history, smallest(*widget(Place::historyPanel)).height());
        giveUp(layers, smallest(*widget(Place::layersPanel)).height());
        if (excess > 0) {
            history = preferredSize(*widget(Place::historyPanel));
            history.setHeight(std::max(std::min(history.height(), band), smallest(*widget(Place::historyPanel)).height()));
            besideLayers = true;
        }
    }
    TrailingSide side;
    const int right = clearOfScrollBar(width() - panelEdgeMargin, Qt::Vertical);
    side.layers = QRect(QPoint(right - layers.width(), bandBottom - layers.height()), layers);
    side.history = QRect(QPoint(right - history.width(), bandTop), history);
    if (besideLayers)
        side.history.moveRight(side.layers.left() - 1 - panelGap);
    return side;
}

void EditorWorkspace::arrange()
{
    const QRect area = rect();
    // Set first: where the panels go depends on the scroll bars the canvas shows at its size.
    if (QWidget* canvas = widget(Place::canvas))
        place(*canvas, canvasPlace());

    auto* colourPanel = qobject_cast<ColorPaletteView*>(widget(Place::colorPanel));
    const QSize colours = widget(Place::colorPanel) ? preferredSize(*widget(Place::colorPanel)) : QSize();
    const LeadingSide leading = leadingSide(colours);
    if (auto* tools = qobject_cast<ToolsPalette*>(widget(Place::toolPalette))) {
        tools->setColumnCount(leading.paletteColumns);
        place(*tools, leading.palette);
    }
    if (QWidget* panel = widget(Place::colorPanel))
        place(*panel, leading.colours);
    const TrailingSide trailing = trailingSide();
    if (QWidget* panel = widget(Place::historyPanel))
        place(*panel, trailing.history);
    if (QWidget* panel = widget(Place::layersPanel))
        place(*panel, trailing.layers);
    const int statusTop = area.height() - statusBarHeight();
    if (QWidget* status = widget(Place::statusBar))
        place(*status, QRect(0, statusTop, area.width(), area.height() - statusTop));

    // The clear area, with the colour panel where it rests.
    const LeadingSide resting =
        colourPanel && colourPanel->collapsedSize() != colours ? leadingSide(colourPanel->collapsedSize()) : leading;
    int left = 0;
    int right = area.width();
    if (shown(Place::toolPalette))
        left = std::max(left, resting.palette.right() + 1 + panelGap);
    if (shown(Place::colorPanel))
        left = std::max(left, resting.colours.right() + 1 + panelGap);
    if (shown(Place::historyPanel))
        right = std::min(right, trailing.history.left() - panelGap);
    if (shown(Place::layersPanel))
        right = std::min(right, trailing.layers.left() - panelGap);
    QRect clear(QPoint(left, canvasTopPadding), QPoint(right - 1, statusTop - 1));
    if (!clear.isValid())
        clear = QRect();
    if (clear != clearArea_) {
        clearArea_ = clear;
        emit canvasClearAreaChanged(clearArea_);
    }
}

void EditorWorkspace::paintEvent(QPaintEvent*)
{
    // The page colour around the canvas: a shade darker than the window.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
}
