/*
 * Tests the layer list, its command buttons, drag reordering and the small layer previews. The
 * fixture puts a panel on a real store with actions that count their calls, so a test can tell
 * what the panel asked for from what the project and history then hold. Layers are stored bottom
 * first but listed top first, which the expected orders depend on. Reordering runs from
 * dragStarted() through drag-enter events, each moving the layer live, to a drop or dragEnded(),
 * which records the whole drag as one step.
 */
#include "PanelTestSupport.h"

#include "models/pixels/PixelCache.h"
#include "views/widgets/HoverTooltip.h"
#include "views/panels/LayerActionButton.h"
#include "views/panels/LayerRow.h"
#include "views/panels/LayerThumbnail.h"
#include "views/panels/LayersPanelView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

namespace {

using Button = LayersPanelView::Button;

// Flattening keeps the ids it was given, because that command is told which layer to act on; the
// other layer commands take no argument and are merely counted.
struct Calls {
    int addLayer = 0, duplicateLayer = 0, deleteLayer = 0, moveUp = 0, moveDown = 0, configure = 0;
    std::vector<QUuid> flattened;
    std::vector<std::pair<QString, QString>> recorded;
};

// A panel on the fixture's store whose actions count their calls; recordHistory really records.
struct LayersPanelFixture : PanelStoreFixture {
    Calls calls;
    std::unique_ptr<LayersPanelView> panel;

    // Passing false for withConfigure leaves that hook empty, as it is for a panel whose
    // properties dialog has not been connected yet.
    explicit LayersPanelFixture(const std::vector<QString>& names, bool withConfigure = true)
        : PanelStoreFixture(names)
    {
        LayersPanelActions actions;
        actions.addLayer = [this] { ++calls.addLayer; };
        actions.duplicateLayer = [this] { ++calls.duplicateLayer; };
        actions.deleteLayer = [this] { ++calls.deleteLayer; };
        actions.flattenLayerDown = [this](const QUuid& id) { calls.flattened.push_back(id); };
        actions.moveLayerUp = [this] { ++calls.moveUp; };
        actions.moveLayerDown = [this] { ++calls.moveDown; };
        if (withConfigure)
            actions.configureLayer = [this] { ++calls.configure; };
        // Logs the request and then passes it on, so tests can compare the steps the panel asked
        // for with the entries the store really holds.
        actions.recordHistory = [this](const QString& title, const QString& symbol) {
            calls.recorded.emplace_back(title, symbol);
            store->recordHistory(projectID, title, symbol);
        };
        // As a member of the derived fixture, the panel is destroyed before the store it was built
        // on.
        panel = std::make_unique<LayersPanelView>(*store, std::move(actions));
        panel->show();
    }

    // Reads the names off the labels from the first row down, so the result is top layer first,
    // the reverse of the project's order.
    std::vector<QString> rowNames() const
    {
        std::vector<QString> names;
        for (int i = 0; i < panel->rowCount(); ++i)
            names.push_back(panel->row(i)->nameLabel()->text());
        return names;
    }

    // Finds a row by the name it shows at this moment and returns null if there is none. Rows
    // belong to positions, not layers, so after a move the lookup has to be repeated instead of
    // keeping the pointer.
    LayerRow* rowOf(const QString& name) const
    {
        for (int i = 0; i < panel->rowCount(); ++i)
            if (panel->row(i)->nameLabel()->text() == name)
                return panel->row(i);
        return nullptr;
    }

    // Changes the selection in the project itself, without going through a click on the panel.
    void select(const QString& name)
    {
        change([&](PaintProject& p) { p.selectedLayerID = layerID(name); });
    }
};

// Sends what the window system sends while a drag with `text` passes into `row`.
void dragEnter(QWidget* row, const QString& text)
{
    // The mime data can live on the stack because sendEvent() returns only after the row has
    // handled the event.
    QMimeData data;
    data.setText(text);
    QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
}

// Delivers a drop and returns whether it was accepted, which is separate from whether a layer
// moved.
bool dropOn(QWidget* row, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDropEvent event(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
    return event.isAccepted();
}

// The form in which the tests carry a layer id as drag text.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

TEST(LayersPanelViewTest, RowsShowTheLayersTopFirstWithTheirSelectionLockAndVisibility)
{
    // Names are given bottom first, so index 0 is "Background", the last row of the list.
    LayersPanelFixture f({"Background", "<b>Ink</b>", "Top"});
    f.change([&](PaintProject& p) {
        p.layers[1].isLocked = true;
        p.layers[0].isVisible = false;
        p.selectedLayerID = p.layers[1].id;
    });
    ASSERT_EQ(f.panel->rowCount(), 3);
    EXPECT_EQ(f.rowNames(), (std::vector<QString>{"Top", "<b>Ink</b>", "Background"}));
    // Names are shown as written, never read as markup.
    EXPECT_EQ(f.rowOf("<b>Ink</b>")->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(f.rowOf("<b>Ink</b>")->isSelected());
    EXPECT_FALSE(f.rowOf("Top")->isSelected());
    EXPECT_TRUE(f.rowOf("<b>Ink</b>")->showsLockMark());
    EXPECT_FALSE(f.rowOf("Top")->showsLockMark());
    EXPECT_FALSE(f.rowOf("Background")->visibilityBox()->isChecked());
    EXPECT_TRUE(f.rowOf("Top")->visibilityBox()->isChecked());

    // A layer removed in the store removes its row; the list follows every change.
    f.change([](PaintProject& p) { p.layers.erase(p.layers.begin() + 1); });
    EXPECT_EQ(f.rowNames(), (std::vector<QString>{"Top", "Background"}));
    EXPECT_FALSE(f.rowOf("Top")->isSelected());
    EXPECT_FALSE(f.rowOf("Background")->isSelected());
}

TEST(LayersPanelViewTest, ButtonsAreEnabledByLayerCountAndTheSelectedLayersPlace)
{
    struct Case {
        const char* name;
        std::vector<QString> layers;
        const char* selected; // nullptr: an id that names no layer
        bool remove, flatten, moveUp, moveDown;
    };
    // Removing needs a second layer, flattening and moving down need a layer beneath the selected
    // one, and moving up needs one above it. When the selection matches no layer, the three that
    // depend on its place are off, while removing still goes by the count of two.
    const Case cases[] = {
        {"one layer", {"A"}, "A", false, false, false, false},
        {"top of three", {"A", "B", "C"}, "C", true, true, false, true},
        {"middle of three", {"A", "B", "C"}, "B", true, true, true, true},
        {"bottom of two", {"A", "B"}, "A", true, false, true, false},
        {"selection names no layer", {"A", "B"}, nullptr, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store and panel for each case, so that no button state carries over from the case
        // before.
        LayersPanelFixture f(c.layers);
        f.change([&](PaintProject& p) { p.selectedLayerID = c.selected ? f.layerID(c.selected) : QUuid::createUuid(); });
        EXPECT_TRUE(f.panel->button(Button::newLayer)->isEnabled());
        EXPECT_TRUE(f.panel->button(Button::duplicateLayer)->isEnabled());
        EXPECT_TRUE(f.panel->button(Button::layerProperties)->isEnabled());
        EXPECT_EQ(f.panel->button(Button::removeLayer)->isEnabled(), c.remove);
        EXPECT_EQ(f.panel->button(Button::flattenDown)->isEnabled(), c.flatten);
        EXPECT_EQ(f.panel->button(Button::moveUp)->isEnabled(), c.moveUp);
        EXPECT_EQ(f.panel->button(Button::moveDown)->isEnabled(), c.moveDown);
        if (!c.selected) {
            for (int i = 0; i < f.panel->rowCount(); ++i)
                EXPECT_FALSE(f.panel->row(i)->isSelected());
        }
    }
}

TEST(LayersPanelViewTest, EachButtonRunsItsOwnCommand)
{
    LayersPanelFixture f({"A", "B", "C"});
    // The middle layer has neighbours on both sides, so all the buttons clicked here are enabled;
    // a disabled one would ignore its click.
    f.select("B");
    QTest::mouseClick(f.panel->button(Button::newLayer), Qt::LeftButton);
    QTest::mouseClick(f.panel->button(Button::removeLayer), Qt::LeftButton);
    QTest::mouseClick(f.panel->button(Button::duplicateLayer), Qt::LeftButton);
    QTest::mouseClick(f.panel->button(Button::moveUp), Qt::LeftButton);
    QTest::mouseClick(f.panel->button(Button::moveDown), Qt::LeftButton);
    QTest::mouseClick(f.panel->button(Button::layerProperties), Qt::LeftButton);
    EXPECT_EQ(f.calls.addLayer, 1);
    EXPECT_EQ(f.calls.deleteLayer, 1);
    EXPECT_EQ(f.calls.duplicateLayer, 1);
    EXPECT_EQ(f.calls.moveUp, 1);
    EXPECT_EQ(f.calls.moveDown, 1);
    EXPECT_EQ(f.calls.configure, 1);
    EXPECT_TRUE(f.calls.flattened.empty());

    // Flatten Down names the layer selected at the moment of the click.
    f.select("C");
    QTest::mouseClick(f.panel->button(Button::flattenDown), Qt::LeftButton);
    EXPECT_EQ(f.calls.flattened, std::vector<QUuid>{f.layerID("C")});
}

TEST(LayersPanelViewTest, EveryButtonExplainsItselfInTheHoverTooltip)
{
    struct Case {
        Button button;
        const char* title;
        const char* description;
        HoverTooltipPlacement placement;
    };
    const Case cases[] = {
        {Button::newLayer, "New Layer", "Add a new transparent layer to the project.", HoverTooltipPlacement::aboveLeading},
        {Button::removeLayer, "Remove Layer", "Remove the selected layer from the project.",
         HoverTooltipPlacement::aboveLeading},
        {Button::duplicateLayer, "Duplicate Layer", "Create a copy of the selected layer.", HoverTooltipPlacement::above},
        {Button::flattenDown, "Flatten Down", "Merge the selected layer into the layer immediately below it.",
         HoverTooltipPlacement::above},
        {Button::moveUp, "Move Up", "Move the selected layer one step higher in the stack.", HoverTooltipPlacement::above},
        {Button::moveDown, "Move Down", "Move the selected layer one step lower in the stack.",
         HoverTooltipPlacement::aboveTrailing},
        {Button::layerProperties, "Layer Properties", "Change the selected layer's name, opacity, and visibility.",
         HoverTooltipPlacement::aboveTrailing},
    };
    // With a single layer several buttons are disabled, and their tooltips must be there all the
    // same.
    LayersPanelFixture f({"A"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LayerActionButton* button = f.panel->button(c.button);
        const HoverTooltip* tip = HoverTooltip::of(button);
        // Stops the test before a missing tooltip would be dereferenced.
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->title(), c.title);
        EXPECT_EQ(tip->description(), c.description);
        EXPECT_EQ(tip->placement(), c.placement);
        // The accessible name repeats the title, so assistive tools announce the same words that
        // the tooltip shows.
        EXPECT_EQ(button->accessibleName(), c.title);
    }
}

TEST(LayersPanelViewTest, LayerPropertiesStaysDisabledUntilTheDialogHookIsSet)
{
    // The hook is left out here, so the button is off although a valid layer is selected.
    LayersPanelFixture f({"A", "B"}, false);
    f.select("A");
    EXPECT_FALSE(f.panel->button(Button::layerProperties)->isEnabled());
    // Setting the hook has to update the button by itself, as no store change follows to trigger
    // it.
    f.panel->setConfigureLayer([&f] { ++f.calls.configure; });
    EXPECT_TRUE(f.panel->button(Button::layerProperties)->isEnabled());
    QTest::mouseClick(f.panel->button(Button::layerProperties), Qt::LeftButton);
    EXPECT_EQ(f.calls.configure, 1);
}

TEST(LayersPanelViewTest, ClickSelectsWithoutAStepAndDoubleClickSelectsBeforeAskingForProperties)
{
    LayersPanelFixture f({"A", "B", "C"});
    // Taken as a baseline, since selecting a layer must change the project without adding to its
    // history.
    const int steps = int(f.history().entries.size());
    QTest::mouseClick(f.rowOf("A"), Qt::LeftButton);
    EXPECT_EQ(f.project().selectedLayerID, f.layerID("A"));
    EXPECT_TRUE(f.rowOf("A")->isSelected());
    EXPECT_FALSE(f.rowOf("C")->isSelected());
    EXPECT_EQ(int(f.history().entries.size()), steps);
    EXPECT_EQ(f.calls.configure, 0);

    // Filled inside the callback, because a check after the double click could not show whether
    // the selection came before the request. A is selected beforehand, so B can only come from the
    // double click.
    QUuid selectedWhenAsked;
    f.panel->setConfigureLayer([&] {
        ++f.calls.configure;
        selectedWhenAsked = f.project().selectedLayerID;
    });
    QTest::mouseDClick(f.rowOf("B"), Qt::LeftButton);
    EXPECT_EQ(f.calls.configure, 1);
    EXPECT_EQ(selectedWhenAsked, f.layerID("B"));
    // Covers both gestures: neither the click nor the double click asked for a history step.
    EXPECT_TRUE(f.calls.recorded.empty());
}

TEST(LayersPanelViewTest, TheCheckboxRecordsOneVisibilityStepAndUndoRedoRecordNothing)
{
    LayersPanelFixture f({"A", "B"});
    // Clicks the box itself rather than the row. "A" is the bottom layer, index 0, and the other
    // layer must keep its visibility.
    QTest::mouseClick(f.rowOf("A")->visibilityBox(), Qt::LeftButton);
    EXPECT_FALSE(f.project().layers[0].isVisible);
    EXPECT_TRUE(f.project().layers[1].isVisible);
    ASSERT_EQ(f.calls.recorded.size(), 1u);
    EXPECT_EQ(f.calls.recorded[0], std::make_pair(QString("Layer Visibility"), QString("eye")));
    // The starting entry plus the new step. Both must still be there after the undo below, or
    // there would be nothing to redo.
    ASSERT_EQ(f.history().entries.size(), 2u);

    // The value that undo brings back is shown, not recorded, so the redo step survives.
    f.store->undo(f.projectID);
    EXPECT_TRUE(f.rowOf("A")->visibilityBox()->isChecked());
    EXPECT_EQ(f.calls.recorded.size(), 1u);
    EXPECT_EQ(f.history().entries.size(), 2u);
    f.store->redo(f.projectID);
    EXPECT_FALSE(f.rowOf("A")->visibilityBox()->isChecked());
    // Index 1 is the visibility step, so redo went back to the recorded entry.
    EXPECT_EQ(f.history().selectedIndex, 1);
    EXPECT_EQ(f.calls.recorded.size(), 1u);
}

TEST(LayersPanelViewTest, DraggingARowOntoAnotherMovesTheLayerToTheTargetsPlace)
{
    struct Case {
        const char* dragged;
        const char* target;
        std::vector<QString> bottomFirst;
    };
    // Layers A, B, C bottom first: the list shows C, B, A.
    const Case cases[] = {
        {"A", "C", {"B", "C", "A"}},
        {"C", "A", {"C", "A", "B"}},
        {"B", "C", {"A", "C", "B"}},
        {"B", "B", {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + c.target);
        LayersPanelFixture f({"A", "B", "C"});
        // Copied before the drag so that they can be compared with the project once the live move
        // is done.
        const QUuid selected = f.project().selectedLayerID;
        const QDateTime modified = f.project().lastModified;
        // Has to come before the enter event: the panel moves the layer named here, and an
        // entering drag without it moves nothing, even if its text is a valid id.
        f.panel->reorder().dragStarted(f.layerID(c.dragged));
        dragEnter(f.rowOf(c.target), idText(f.layerID(c.dragged)));
        EXPECT_EQ(f.layerNames(), c.bottomFirst);
        // Live moves record nothing and leave the selection and the date alone.
        EXPECT_TRUE(f.calls.recorded.empty());
        EXPECT_EQ(f.project().selectedLayerID, selected);
        EXPECT_EQ(f.project().lastModified, modified);
        // The expected order is bottom first, so it is reversed to match the rows.
        EXPECT_EQ(f.rowNames(), std::vector<QString>(c.bottomFirst.rbegin(), c.bottomFirst.rend()));
    }
}

TEST(LayersPanelViewTest, ADropRecordsOneMoveLayerStepHoldingTheFinalOrder)
{
    LayersPanelFixture f({"A", "B", "C", "D"});
    // The id stays the same while the layer changes position, so one payload serves the whole
    // drag.
    const QString payload = idText(f.layerID("A"));
    f.panel->reorder().dragStarted(f.layerID("A"));
    // The drag passes over B, then C: one live move per row entered.
    dragEnter(f.rowOf("B"), payload);
    EXPECT_EQ(f.layerNames(), (std::vector<QString>{"B", "A", "C", "D"}));
    dragEnter(f.rowOf("C"), payload);
    // From the top the rows now read D, A, C, B, which puts the dragged layer in row 1.
    EXPECT_EQ(f.layerNames(), (std::vector<QString>{"B", "C", "A", "D"}));
    // Dropped on the row it now lies in (rows are by position: that row shows A now).
    EXPECT_TRUE(dropOn(f.panel->row(1), payload));
    ASSERT_EQ(f.calls.recorded.size(), 1u);
    EXPECT_EQ(f.calls.recorded[0], std::make_pair(QString("Move Layer"), QString("arrow.up.arrow.down")));
    // The drop ends the drag, so no dragged id may remain.
    EXPECT_FALSE(f.panel->reorder().draggingLayerID());
    const PaintHistoryState history = f.history();
    // The two live moves share one entry, added to the starting one.
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries.back().title, "Move Layer");
    // Read from the recorded entry and not from the live project, to show that the step was taken
    // after the last move.
    std::vector<QString> snapshot;
    for (const PaintLayer& layer : history.entries.back().project.layers)
        snapshot.push_back(layer.name);
    EXPECT_EQ(snapshot, (std::vector<QString>{"B", "C", "A", "D"}));
    // A drag also reports its end after a successful drop, and that must not record the move
    // again.
    f.panel->reorder().dragEnded();
    EXPECT_EQ(f.calls.recorded.size(), 1u);
}

TEST(LayersPanelViewTest, TextFromElsewhereMovesNothingButItsDropIsStillTaken)
{
    LayersPanelFixture f({"A", "B", "C"});
    dragEnter(f.rowOf("A"), QStringLiteral("hello"));
    // This text is the id of a real layer, but no drag was started in the panel, so it counts as
    // foreign too.
    dragEnter(f.rowOf("C"), idText(f.layerID("B")));
    EXPECT_EQ(f.layerNames(), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_TRUE(dropOn(f.rowOf("C"), QStringLiteral("hello")));
    EXPECT_TRUE(f.calls.recorded.empty());

    // A drag of ours that ended outside the list leaves no id behind for a later outside drag.
    f.panel->reorder().dragStarted(f.layerID("A"));
    // Nothing was entered in between, so the order is unchanged and ending the drag records no
    // step.
    f.panel->reorder().dragEnded();
    dragEnter(f.rowOf("C"), QStringLiteral("hello"));
    EXPECT_EQ(f.layerNames(), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_TRUE(f.calls.recorded.empty());
}

TEST(LayersPanelViewTest, ADragThatMovedLayersAndEndedOutsideTheListKeepsItsOrderAsOneStep)
{
    LayersPanelFixture f({"A", "B", "C"});
    f.panel->reorder().dragStarted(f.layerID("C"));
    // Entering A's row already moves C to the bottom. There is no drop after it, so dragEnded()
    // alone has to turn the live move into a history step.
    dragEnter(f.rowOf("A"), idText(f.layerID("C")));
    f.panel->reorder().dragEnded();
    EXPECT_EQ(f.layerNames(), (std::vector<QString>{"C", "A", "B"}));
    ASSERT_EQ(f.calls.recorded.size(), 1u);
    EXPECT_EQ(f.calls.recorded[0].first, "Move Layer");
    // The step must hold the moved order, with C at the bottom, so that a later undo and redo can
    // bring it back.
    EXPECT_EQ(f.history().entries.back().project.layers.front().name, "C");
}

TEST(LayersPanelViewTest, TheListKeepsItsHeightAndScrollsWithManyLayers)
{
    // Enough layers to make the rows taller than the fixed list height.
    LayersPanelFixture f({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    QApplication::processEvents();
    const int panelHeight = f.panel->sizeHint().height();
    EXPECT_EQ(f.panel->list()->height(), LayersPanelView::listHeight);
    EXPECT_EQ(f.panel->width(), LayersPanelView::panelWidth);
    // The inner widget grows with the rows while the visible list keeps its height, and the
    // difference is what scrolls.
    EXPECT_GT(f.panel->list()->widget()->height(), LayersPanelView::listHeight);
    // Only the bottom layer is left, and the panel's preferred height must not shrink with the
    // shorter list.
    f.change([](PaintProject& p) { p.layers.resize(1); });
    QApplication::processEvents();
    EXPECT_EQ(f.panel->sizeHint().height(), panelHeight);
}

TEST(LayerThumbnailTest, TheCanvasIsFittedAndCentredWithWholeGridSquares)
{
    struct Case {
        double canvasWidth, canvasHeight;
        QRectF rect;
        QSize grid;
    };
    // The smaller of the two scales fits the canvas and the spare room is split evenly. For 1920 x
    // 1080 the width decides: 38 / 1920 gives a height of 21.375, leaving (26 - 21.375) / 2 =
    // 2.3125 above. For 800 x 600 the height decides, and the width becomes 34.67. An empty canvas
    // falls back to a centred square of 26, at x = (38 - 26) / 2 = 6.
    const Case cases[] = {
        {1920, 1080, QRectF(0, 2.3125, 38, 21.375), QSize(7, 4)},
        {800, 600, QRectF(1.0 + 2.0 / 3.0, 0, 34.0 + 2.0 / 3.0, 26), QSize(6, 5)},
        {0, 0, QRectF(6, 0, 26, 26), QSize(5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvasWidth << " x " << c.canvasHeight);
        const QRectF rect = LayerThumbnail::imageRect(QSizeF(38, 26), c.canvasWidth, c.canvasHeight);
        EXPECT_NEAR(rect.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(rect.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(rect.height(), c.rect.height(), 1e-9);
        // The grid is counted from the fitted size, not from the whole thumbnail: 38 x 21.375 has
        // 7 columns and 4 rows.
        EXPECT_EQ(LayerThumbnail::gridSize(rect.size()), c.grid);
    }
}

TEST(LayerThumbnailTest, PixelsShowAtFullStrengthAndUndecodableBytesShowTheGrid)
{
    // Draws one layer with a canvas as large as the thumbnail, so the fitted area covers all 38 x
    // 26 pixels without scaling. The cache is new on each call, so nothing decoded for one layer
    // can turn up in the picture of another.
    const auto render = [](const PaintLayer& layer) {
        QImage image(38, 26, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PixelCache pixels;
        LayerThumbnail::draw(pixels, painter, QSizeF(38, 26), layer, 38, 26, QColor(0, 0, 0, 20), Qt::black);
        return image;
    };
    PaintLayer red{QUuid::createUuid(), "Red", false, false, 0.25, solidPng(38, 26, Qt::red)};
    // Hidden and at a quarter opacity, the thumbnail still shows pure red inside the outline.
    EXPECT_EQ(render(red).pixelColor(10, 10), QColor(Qt::red));
    // Visible and fully opaque, so the grid can come only from the bytes failing to decode.
    PaintLayer broken{QUuid::createUuid(), "Broken", true, false, 1, PngData(QByteArray("not a png"))};
    const QImage grid = render(broken);
    // The first grid square (row 0, column 0) is tinted, the next one white.
    EXPECT_LT(grid.pixelColor(3, 3).red(), 255);
    EXPECT_EQ(grid.pixelColor(9, 3), QColor(Qt::white));
}

}
