/*
 * Runs the store's layer commands on small projects and checks layer order, selection, pixels,
 * history and status message. Layers are listed from bottom to top, so index 0 is the bottom one
 * and "up" means a higher index. Opening a project already records one history entry, so a count
 * of 1 after a command means that it recorded nothing.
 */
#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"

#include "SelectionTestSupport.h"

using namespace SelectionTest;
using RasterTest::Rgba;

namespace {

QStringList names(const PaintProject& p)
{
    QStringList list;
    for (const PaintLayer& l : p.layers)
        list << l.name;
    return list;
}

// Each layer covers the full 20 by 20 canvas in one opaque colour, so a pixel tells which layer it
// came from.
PaintProject threeLayers()
{
    return project(20, 20, {layer(QStringLiteral("A"), RasterTest::filled(20, 20, Qt::red)),
                            layer(QStringLiteral("B"), RasterTest::filled(20, 20, Qt::green)),
                            layer(QStringLiteral("C"), RasterTest::filled(20, 20, Qt::blue))});
}

// Works on its own copy of the project and returns it. The index must name an existing layer, as
// the subscript is not range checked.
PaintProject selecting(PaintProject p, int index)
{
    p.selectedLayerID = p.layers[size_t(index)].id;
    return p;
}

// Every project the program saves must open again, so the commands that add a layer stop at
// the cap the readers hold files to, saying why and changing nothing.
TEST(ProjectStoreLayers, CommandsStopAtTheLayerCap)
{
    ProjectStore store(false);
    PaintProject p = threeLayers();
    while (p.layers.size() < size_t(CanvasLimits::maxLayers)) {
        PaintLayer copy = p.layers.back();
        // A copied layer keeps its id, and selection and merging find layers by id, so each copy
        // needs a fresh one.
        copy.id = QUuid::createUuid();
        p.layers.push_back(copy);
    }
    open(store, p);
    const PaintProject before = active(store);
    const size_t historyBefore = store.history(before.id).entries.size();
    // Both commands run against the same full project, so the first must leave it full for the
    // second to meet the cap as well.
    for (const auto& command : std::vector<std::function<void()>>{[&] { store.addLayer(); },
                                                                   [&] { store.duplicateSelectedLayer(); }}) {
        command();
        EXPECT_EQ(active(store).layers.size(), size_t(CanvasLimits::maxLayers));
        EXPECT_EQ(store.statusMessage(), CanvasLimits::layerLimitReached());
        EXPECT_EQ(store.history(before.id).entries.size(), historyBefore);
    }
    // One fewer and both work again.
    store.deleteSelectedLayer();
    // The delete leaves one free place and the add fills it, which brings the count back to
    // exactly the cap.
    store.addLayer();
    EXPECT_EQ(active(store).layers.size(), size_t(CanvasLimits::maxLayers));
}

TEST(ProjectStoreLayers, AddNamesByCountAndSelectsTheNewTopLayer)
{
    ProjectStore store(false);
    PaintProject p = threeLayers();
    p.layers.pop_back();
    // The new layer's number is the old count plus one: two layers give "Layer 3". Taking that
    // name beforehand shows that duplicate names are accepted and not numbered further.
    p.layers[1].name = QStringLiteral("Layer 3");
    open(store, p);
    store.addLayer();
    const PaintProject& after = active(store);
    EXPECT_EQ(names(after), (QStringList{QStringLiteral("A"), QStringLiteral("Layer 3"), QStringLiteral("Layer 3")}));
    EXPECT_EQ(after.selectedLayerID, after.layers[2].id);
    // A new layer carries no bitmap at all, so code that reads bitmapPNGData must allow for its
    // absence.
    EXPECT_FALSE(after.layers[2].bitmapPNGData);
    EXPECT_EQ(historyTitles(store, p.id).last(), QStringLiteral("New Layer"));
}

TEST(ProjectStoreLayers, DeleteSelectsTheLayerBelow)
{
    struct Case { int deleted; QStringList left; QString selected; };
    // Deleting index 1 or 2 selects the layer below, A or B. Index 0 has nothing below it, so the
    // selection goes to B, the new bottom layer.
    for (const Case& c : {Case{0, {"B", "C"}, "B"}, Case{1, {"A", "C"}, "A"}, Case{2, {"A", "B"}, "B"}}) {
        ProjectStore store(false);
        open(store, selecting(threeLayers(), c.deleted));
        store.deleteSelectedLayer();
        const PaintProject& after = active(store);
        EXPECT_EQ(names(after), c.left);
        ASSERT_TRUE(store.selectedLayerForProperties());
        EXPECT_EQ(store.selectedLayerForProperties()->name, c.selected);
        EXPECT_EQ(historyTitles(store, after.id).last(), QStringLiteral("Delete Layer"));
    }
    // A project keeps at least one layer: deleting the last one changes nothing and records no
    // history.
    ProjectStore store(false);
    PaintProject single = threeLayers();
    single.layers.resize(1);
    // The selection is set again because the layer it named may have been among those just
    // removed.
    single.selectedLayerID = single.layers[0].id;
    open(store, single);
    store.deleteSelectedLayer();
    EXPECT_EQ(active(store), single);
    EXPECT_EQ(store.history(single.id).entries.size(), 1u);
}

TEST(ProjectStoreLayers, DuplicateCopiesTheWholeLayerAboveIt)
{
    ProjectStore store(false);
    PaintProject p = selecting(threeLayers(), 0);
    // Values unlike the usual ones, so that a property lost in copying would show in the
    // comparison below.
    p.layers[0].name = QStringLiteral("Sky");
    p.layers[0].opacity = 0.4;
    p.layers[0].isLocked = true;
    p.layers[0].isVisible = false;
    open(store, p);
    store.duplicateSelectedLayer();
    // The first call selects its copy, so the second duplicates that copy. This gives "Sky Copy
    // Copy" right above "Sky Copy", and not a second "Sky Copy".
    store.duplicateSelectedLayer();
    const PaintProject& after = active(store);
    EXPECT_EQ(names(after), (QStringList{"Sky", "Sky Copy", "Sky Copy Copy", "B", "C"}));
    // Taken by value so that the id and name, the two fields meant to differ, can be set back. One
    // comparison then covers the rest of the layer.
    PaintLayer copy = after.layers[1];
    EXPECT_NE(copy.id, p.layers[0].id);
    copy.id = p.layers[0].id;
    copy.name = p.layers[0].name;
    EXPECT_EQ(copy, p.layers[0]);
    EXPECT_EQ(after.selectedLayerID, after.layers[2].id);
}

TEST(ProjectStoreLayers, MoveSwapsWithTheNeighbourAndStopsAtTheEnds)
{
    ProjectStore store(false);
    open(store, selecting(threeLayers(), 2));
    // C is already on top, so this must neither move it nor add a history entry.
    store.moveSelectedLayerUp();
    EXPECT_EQ(store.history(active(store).id).entries.size(), 1u);
    store.moveSelectedLayerDown();
    EXPECT_EQ(names(active(store)), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(store.selectedLayerForProperties()->name, QStringLiteral("C"));
    // The first of these two calls brings C to the bottom, from A, C, B to C, A, B. The second
    // finds no neighbour below and does nothing.
    store.moveSelectedLayerDown();
    store.moveSelectedLayerDown();
    EXPECT_EQ(names(active(store)), (QStringList{"C", "A", "B"}));
    // Skipping the opening entry leaves two moves, although four move commands were called: the
    // two at the ends recorded nothing.
    EXPECT_EQ(historyTitles(store, active(store).id).mid(1),
              (QStringList{QStringLiteral("Move Layer"), QStringLiteral("Move Layer")}));
}

TEST(ProjectStoreLayers, MergeDownBlendsTheUpperLayerAtItsOpacity)
{
    ProjectStore store(false);
    PaintProject p = project(10, 10, {layer(QStringLiteral("Paper"), RasterTest::filled(10, 10, Qt::white)),
                                      layer(QStringLiteral("Ink"), RasterTest::filled(10, 10, Qt::black), false, 0.5)});
    // Hiding the upper layer doesn't keep it out of the merge; its pixels are still blended in.
    p.layers[1].isVisible = false;
    open(store, p);
    store.setStatusMessage(QStringLiteral("Before"));
    store.flattenLayerDown(p.layers[1].id);
    const PaintProject& after = active(store);
    ASSERT_EQ(after.layers.size(), 1u);
    EXPECT_EQ(after.layers[0].name, QStringLiteral("Paper + Ink"));
    EXPECT_EQ(after.layers[0].opacity, 1);
    EXPECT_EQ(after.layers[0].id, p.layers[0].id);
    EXPECT_EQ(after.selectedLayerID, p.layers[0].id);
    // Black at opacity 0.5 over white gives 0.5 × 0 + 0.5 × 255 = 127.5 in each channel, hence 128
    // with a tolerance of 1. The opacity is now part of the pixels, so the merged layer itself has
    // opacity 1.
    EXPECT_PIXEL_NEAR(pixels(after.layers[0], after), 5, 5, (Rgba{128, 128, 128, 255}), 1);
    EXPECT_EQ(historyTitles(store, p.id).last(), QStringLiteral("Flatten Down"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Before"));

    store.flattenLayerDown(after.layers[0].id); // the bottom layer: nothing
    // The two entries are the opening and the one successful merge.
    EXPECT_EQ(store.history(p.id).entries.size(), 2u);
}

TEST(ProjectStoreLayers, MergeDownPutsFloatingPixelsInFirstAsOneStep)
{
    ProjectStore store(false);
    PaintProject p = threeLayers();
    // The floating pixels belong to A, which takes no part in the merge of C into B. They must
    // still land in A and not in the merged layer.
    p.floatingSelection = FloatingPixelSelection{RasterTest::png(RasterTest::filled(2, 2, Qt::white)), 2, 2, p.layers[0].id};
    p.isCanvasSelected = true;
    open(store, p);
    store.flattenLayerDown(p.layers[2].id);
    const PaintProject& after = active(store);
    EXPECT_EQ(names(after), (QStringList{"A", "B + C"}));
    // The white patch covers (0,0) to (1,1), so (1,1) is its last pixel and (2,2) still shows A's
    // red.
    EXPECT_PIXEL_NEAR(pixels(after.layers[0], after), 1, 1, RasterTest::white, 0);
    EXPECT_PIXEL_NEAR(pixels(after.layers[0], after), 2, 2, RasterTest::red, 0);
    EXPECT_FALSE(after.floatingSelection);
    EXPECT_FALSE(after.isCanvasSelected);
    // Dropping the pixels and merging share one entry, so a single undo takes back both.
    EXPECT_EQ(historyTitles(store, p.id), (QStringList{QStringLiteral("Open"), QStringLiteral("Flatten Down")}));

    // Floating pixels that cannot be merged stop the merge.
    PaintProject orphan = threeLayers();
    // The fresh id matches none of the layers, so the pixels have no layer to drop into.
    orphan.floatingSelection = FloatingPixelSelection{RasterTest::png(RasterTest::filled(2, 2, Qt::white)), 2, 2, QUuid::createUuid()};
    open(store, orphan);
    store.flattenLayerDown(orphan.layers[2].id);
    EXPECT_EQ(active(store), orphan);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Flatten failed: selected pixels could not be dropped"));
}

TEST(ProjectStoreLayers, MergeDownLeavesLockedLayersAlone)
{
    // Index 1 is the lower layer, which would receive the pixels, and index 2 the upper one, which
    // would vanish. A lock on either is enough to stop the merge.
    for (int locked : {1, 2}) {
        ProjectStore store(false);
        PaintProject p = threeLayers();
        p.layers[size_t(locked)].isLocked = true;
        open(store, p);
        store.flattenLayerDown(p.layers[2].id);
        EXPECT_EQ(active(store), p);
        EXPECT_EQ(store.history(p.id).entries.size(), 1u);
        EXPECT_NE(store.statusMessage(), QStringLiteral("Ready"));
    }
}

TEST(ProjectStoreLayers, PropertiesAreAppliedWithCleanedValues)
{
    struct Case { QString name; double opacity; QString expectedName; double expectedOpacity; };
    // Opacity is held to 0 to 1, and an empty name becomes "Layer" while surrounding spaces are
    // kept. NaN needs its own case because every ordered comparison with it is false, so a plain
    // clamp can let it through.
    for (const Case& c : {Case{"", 1.7, "Layer", 1}, Case{"Ink", -0.2, "Ink", 0}, Case{"Ink", std::nan(""), "Ink", 0},
                          Case{" Sky ", 0.25, " Sky ", 0.25}}) {
        ProjectStore store(false);
        open(store, threeLayers());
        store.applySelectedLayerProperties({c.name, c.opacity, false, true});
        const PaintLayer layer = *store.selectedLayerForProperties();
        EXPECT_EQ(layer.name, c.expectedName);
        EXPECT_EQ(layer.opacity, c.expectedOpacity);
        EXPECT_FALSE(layer.isVisible);
        EXPECT_TRUE(layer.isLocked);
        EXPECT_EQ(store.statusMessage(), QStringLiteral("Layer properties updated"));
        EXPECT_EQ(historyTitles(store, active(store).id).last(), QStringLiteral("Layer Properties"));
    }
    // With no project open there is no selected layer, and the result is empty.
    ProjectStore empty(false);
    EXPECT_FALSE(empty.selectedLayerForProperties());
}

}
