/*
 * Builds the layer list with its button row and keeps both in step with the active project.
 * refresh runs once at construction and again on the store's two signals; it reads the project
 * through binding_, fills one row per layer and then sets which buttons are enabled. Clicks on
 * rows change the selection or visibility through binding_, drags are handed to reorder_, and the
 * buttons call the functions in actions_. Changes of visibility and those reported by reorder_
 * pass through record to reach the history.
 */
#include "views/panels/LayersPanelView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/CanvasScrollBarStyle.h"
#include "views/panels/LayerActionButton.h"
#include "views/panels/LayerRow.h"
#include "views/panels/PanelChrome.h"
#include "views/widgets/ViewText.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The texts of one command button, kept as UTF-8 literals and turned into QString when the
// constructor makes the button. A row's place in the table below is its Button value, so the two
// must be reordered together.
struct ButtonSpec {
    const char* title;
    const char* symbolName;
    const char* description;
    HoverTooltipPlacement tooltipPlacement;
};

// In the order of LayersPanelView::Button, left to right.
const ButtonSpec buttonSpecs[] = {
    {"New Layer", "plus.square", "Add a new transparent layer to the project.", HoverTooltipPlacement::aboveLeading},
    {"Remove Layer", "minus.square", "Remove the selected layer from the project.",
     HoverTooltipPlacement::aboveLeading},
    {"Duplicate Layer", "doc.on.doc", "Create a copy of the selected layer.", HoverTooltipPlacement::above},
    {"Flatten Down", "square.stack.3d.down.right", "Merge the selected layer into the layer immediately below it.",
     HoverTooltipPlacement::above},
    {"Move Up", "arrow.up", "Move the selected layer one step higher in the stack.", HoverTooltipPlacement::above},
    {"Move Down", "arrow.down", "Move the selected layer one step lower in the stack.",
     HoverTooltipPlacement::aboveTrailing},
    {"Layer Properties", "slider.horizontal.3", "Change the selected layer's name, opacity, and visibility.",
     HoverTooltipPlacement::aboveTrailing},
};

constexpr int rowMargin = 2;
constexpr int rowSpacing = 4;

// The list asks for its designed height; the panel gives it less only where the workspace is
// short.
class LayerListArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), LayersPanelView::listHeight}; }
};

// Runs the action if one was given; an unset one makes the click do nothing.
void call(const std::function<void()>& action)
{
    if (action)
        action();
}

}

// binding_ is declared before reorder_ in the class and is therefore already built when reorder_
// receives it. The lambda captures only the panel and looks at actions_ when it is called.
LayersPanelView::LayersPanelView(ProjectStore& store, LayersPanelActions actions, QWidget* parent)
    : QWidget(parent)
    , binding_(store)
    , actions_(std::move(actions))
    , reorder_(binding_, [this](const QString& title, const QString& symbolName) { record(title, symbolName); })
{
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    column->addWidget(ViewText::plainLabel(QStringLiteral("Layers"), this, 11, QFont::DemiBold));

    list_ = new LayerListArea(this);
    // Two rows at least, where the workspace is short.
    list_->setMinimumHeight(2 * LayerRow::rowHeight + rowSpacing + 2 * rowMargin);
    // With rows of 38 points the minimum above is 2 * 38 + 4 + 2 * 2 = 84, so the list's height
    // ranges from 84 to 166.
    list_->setMaximumHeight(listHeight);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->verticalScrollBar()->setStyle(new CanvasScrollBarStyle(list_, CanvasScrollBarStyle::Track::none));
    list_->setWidgetResizable(true);
    list_->viewport()->setAutoFillBackground(false);
    auto* rowsHolder = new QWidget(list_);
    rowsHolder->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    // Two points around every row.
    rowsLayout_->setContentsMargins(rowMargin, rowMargin, rowMargin, rowMargin);
    rowsLayout_->setSpacing(rowSpacing);
    // The stretch stays the last item, since rows are inserted in front of it; it takes the spare
    // height and keeps a short list at the top.
    rowsLayout_->addStretch(1);
    list_->setWidget(rowsHolder);
    column->addWidget(list_);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    // In the order of buttonSpecs, as the loop below pairs the two by index; an entry added to one
    // needs its partner in the other. The lambdas read actions_ at the click, so a function set
    // later by setConfigureLayer is the one that runs.
    const std::function<void()> clicks[] = {
        [this] { call(actions_.addLayer); },
        [this] { call(actions_.deleteLayer); },
        [this] { call(actions_.duplicateLayer); },
        [this] {
            // The selected layer as it is at the click.
            if (const PaintProject* project = binding_.project(); project && actions_.flattenLayerDown)
                actions_.flattenLayerDown(project->selectedLayerID);
        },
        [this] { call(actions_.moveLayerUp); },
        [this] { call(actions_.moveLayerDown); },
        [this] { call(actions_.configureLayer); },
    };
    for (size_t i = 0; i < std::size(buttonSpecs); ++i) {
        auto* button = new LayerActionButton(QString::fromUtf8(buttonSpecs[i].title),
                                             QString::fromUtf8(buttonSpecs[i].description),
                                             QString::fromUtf8(buttonSpecs[i].symbolName),
                                             buttonSpecs[i].tooltipPlacement, this);
        connect(button, &QAbstractButton::clicked, this, clicks[i]);
        buttonRow->addWidget(button);
        buttons_.push_back(button);
    }
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);

    PanelChrome::addShadow(*this);

    connect(&store, &ProjectStore::openProjectsChanged, this, &LayersPanelView::refresh);
    connect(&store, &ProjectStore::activeProjectIDChanged, this, &LayersPanelView::refresh);
    // Comes last because updateButtons indexes buttons_ and refresh inserts into rowsLayout_, so
    // both must exist by now.
    refresh();
}

LayersPanelView::~LayersPanelView() = default;

void LayersPanelView::setConfigureLayer(std::function<void()> configureLayer)
{
    actions_.configureLayer = std::move(configureLayer);
    // Whether the properties button is enabled depends on this function being set, and no store
    // signal tells of the change.
    updateButtons(binding_.project());
}

LayerRow* LayersPanelView::row(int index) const
{
    // Rows beyond visibleRows_ are hidden leftovers of a longer list, so they count as absent even
    // though rows_ still holds them.
    return index >= 0 && index < visibleRows_ ? rows_[size_t(index)] : nullptr;
}

LayerActionButton* LayersPanelView::button(Button which) const { return buttons_[size_t(which)]; }

// Grows rows_ to the number of layers but never shrinks it: going from five layers to three hides
// the last two rows, which are shown again when needed. Without a project the count is 0 and every
// row is hidden.
void LayersPanelView::refresh()
{
    const PaintProject* project = binding_.project();
    const int count = project ? int(project->layers.size()) : 0;
    // Rows are kept and reused by position: a row may be the source of a running drag, and a
    // click's own handler may be what changed the project.
    while (int(rows_.size()) < count) {
        auto* row = new LayerRow(binding_.store().pixels(), list_->widget());
        rowsLayout_->insertWidget(int(rows_.size()), row);
        // The handlers hold the row rather than a layer's ID and ask for the ID when the signal
        // comes, because a later refresh may give the row another layer.
        connect(row, &LayerRow::clicked, this, [this, row] { selectLayer(row->layerID()); });
        connect(row, &LayerRow::doubleClicked, this, [this, row] {
            if (!actions_.configureLayer)
                return;
            // The action takes no layer, so the double-clicked one has to be selected before it
            // runs.
            selectLayer(row->layerID());
            actions_.configureLayer();
        });
        connect(row, &LayerRow::visibilityClicked, this,
                [this, row](bool visible) { setLayerVisible(row->layerID(), visible); });
        connect(row, &LayerRow::dragRequested, this, [this, row] { startDrag(row); });
        connect(row, &LayerRow::dragEntered, this,
                [this, row](const QString& payload) { reorder_.dropEntered(row->layerID(), payload); });
        connect(row, &LayerRow::dropped, this, [this] { reorder_.performDrop(); });
        rows_.push_back(row);
    }
    for (int i = 0; i < int(rows_.size()); ++i) {
        LayerRow* row = rows_[size_t(i)];
        if (i >= count) {
            row->hide();
            continue;
        }
        // The list shows the top layer first.
        const PaintLayer& layer = project->layers[size_t(count - 1 - i)];
        // With three layers, row 0 takes layers[2] and row 2 takes layers[0], the bottom of the
        // stack.
        row->setLayer(layer, project->canvasWidth, project->canvasHeight, layer.id == project->selectedLayerID);
        row->show();
    }
    visibleRows_ = count;
    updateButtons(project);
}

// Index 0 is the bottom layer. With three layers and index 0 selected, Move Up is enabled while
// Move Down and Flatten Down are not; at index 2 it is the reverse. No selected index disables all
// three, and a project's only layer cannot be removed from here.
void LayersPanelView::updateButtons(const PaintProject* project)
{
    const int count = project ? int(project->layers.size()) : 0;
    const std::optional<int> selected = project ? project->selectedLayerIndex() : std::nullopt;
    const bool hasProject = project != nullptr;
    button(Button::newLayer)->setEnabled(hasProject);
    button(Button::removeLayer)->setEnabled(count > 1);
    button(Button::duplicateLayer)->setEnabled(hasProject);
    button(Button::flattenDown)->setEnabled(selected && *selected > 0);
    button(Button::moveUp)->setEnabled(selected && *selected < count - 1);
    button(Button::moveDown)->setEnabled(selected && *selected > 0);
    button(Button::layerProperties)->setEnabled(hasProject && bool(actions_.configureLayer));
}

void LayersPanelView::selectLayer(const QUuid& layerID)
{
    // A selection change only: no store command, no history entry.
    binding_.update([&](PaintProject& project) { project.selectedLayerID = layerID; });
}

void LayersPanelView::setLayerVisible(const QUuid& layerID, bool visible)
{
    // Set only when a matching layer really had the other value, so an unknown ID or a repeated
    // value leaves no history entry. The entry is recorded after the update has returned, when the
    // new value is already in place.
    bool changed = false;
    binding_.update([&](PaintProject& project) {
        for (PaintLayer& layer : project.layers)
            if (layer.id == layerID && layer.isVisible != visible) {
                layer.isVisible = visible;
                changed = true;
            }
    });
    if (changed)
        record(QStringLiteral("Layer Visibility"), QStringLiteral("eye"));
}

void LayersPanelView::startDrag(LayerRow* row)
{
    // Copied up front, since the row may show a different layer before the drag is over.
    const QUuid layerID = row->layerID();
    reorder_.dragStarted(layerID);
    auto* payload = new QMimeData;
    payload->setText(layerID.toString(QUuid::WithoutBraces));
    // The drag below handles events while it runs, and the panel may be destroyed in that time;
    // the pointer then turns null and reorder_, a member of the panel, must not be touched.
    QPointer<LayersPanelView> self(this);
    auto* drag = new QDrag(row);
    drag->setMimeData(payload);
    drag->setPixmap(row->grab());
    // Blocks until the drag is over. A drop on a row therefore reaches performDrop during this
    // call, and dragEnded follows afterwards, also when the drag was cancelled.
    drag->exec(Qt::MoveAction);
    if (self)
        reorder_.dragEnded();
}

void LayersPanelView::record(const QString& title, const QString& symbolName)
{
    if (actions_.recordHistory)
        actions_.recordHistory(title, symbolName);
}

void LayersPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is painted without an outline and kept in chrome_, so repaints caused by the
    // rows or buttons reuse the picture.
    chrome_.draw(painter, *this, [&](QPainter& on) { PanelChrome::paintBackground(on, *this, false); });
}
