/*
 * Checks how a project store picks the active selection area and how it merges floating pixels
 * into a layer. The tests build a project in memory, open it in a store with persistence off, call
 * commitFloatingSelectionIfNeeded and then read the layer's pixels, the status message and the
 * history. The merge needs a floating selection whose layerID names a layer of the project and
 * whose PNG data can be decoded. When it refuses, the project must come back unchanged.
 */
#include "stores/ProjectStore.h"

#include "SelectionTestSupport.h"

using namespace SelectionTest;
using RasterTest::Rgba;

namespace {

// A 100 × 100 white layer with a 20 × 20 red square floating above it.
PaintProject floatingProject(const QRectF& placement)
{
    PaintProject p = project(100, 100, {layer(QStringLiteral("Background"), RasterTest::filled(100, 100, Qt::white))});
    // The floating pixels carry the id of the layer they belong to, so the project must already
    // have its layer when this line reads layers.front().
    p.floatingSelection = FloatingPixelSelection{RasterTest::png(RasterTest::filled(20, 20, Qt::red)), 20, 20,
                                                 p.layers.front().id};
    p.isCanvasSelected = true;
    // The pixel selection holds the placement, so a test can pass a size other than 20 × 20, or
    // even a negative one, while the floating image stays the same.
    p.pixelSelection = PixelSelection{placement.x(), placement.y(), placement.width(), placement.height(), std::nullopt};
    return p;
}

TEST(ProjectStoreSelectionBasics, ActiveSelectionTakesTheFirstAreaThatApplies)
{
    ProjectStore store(false);
    PaintProject p = project(100, 80, {emptyLayer(QStringLiteral("A"))});
    EXPECT_FALSE(store.activeSelection(p));

    p.isCanvasSelected = true;
    EXPECT_EQ(store.activeSelection(p), (PixelSelection{0, 0, 100, 80, std::nullopt}));

    // isCanvasSelected stays true from the step before, so the 7 × 9 result shows that floating
    // pixels win over the whole canvas.
    p.floatingSelection = FloatingPixelSelection{RasterTest::png(RasterTest::filled(7, 9, Qt::red)), 7, 9, p.layers[0].id};
    EXPECT_EQ(store.activeSelection(p), (PixelSelection{0, 0, 7, 9, std::nullopt}));

    const PngData mask = RasterTest::png(RasterTest::filled(3, 4, Qt::white));
    // All three kinds of selection are now set at once. The pixel selection wins, and it comes
    // back with its offset and mask intact.
    p.pixelSelection = PixelSelection{5, 6, 3, 4, mask};
    EXPECT_EQ(store.activeSelection(p), (PixelSelection{5, 6, 3, 4, mask}));
}

TEST(ProjectStoreSelectionBasics, MergePutsFloatingPixelsIntoTheirLayerAndEndsTheSelection)
{
    ProjectStore store(false);
    const PaintProject p = floatingProject(QRectF(10, 20, 20, 20));
    open(store, p);

    ASSERT_TRUE(store.commitFloatingSelectionIfNeeded(0, true));
    const PaintProject& after = active(store);
    EXPECT_FALSE(after.floatingSelection);
    EXPECT_FALSE(after.pixelSelection);
    EXPECT_FALSE(after.isCanvasSelected);
    EXPECT_GT(after.lastModified, p.lastModified);
    const QImage merged = pixels(after.layers[0], after);
    // A 20 pixel square placed at (10, 20) covers x 10 to 29 and y 20 to 39. The four probes sit
    // on its first and last pixel and just outside each side.
    EXPECT_PIXEL_NEAR(merged, 10, 20, RasterTest::red, 0);
    EXPECT_PIXEL_NEAR(merged, 29, 39, RasterTest::red, 0);
    EXPECT_PIXEL_NEAR(merged, 9, 20, RasterTest::white, 0);
    EXPECT_PIXEL_NEAR(merged, 30, 39, RasterTest::white, 0);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Dropped selection"));
    EXPECT_EQ(historyTitles(store, p.id), (QStringList{QStringLiteral("Open"), QStringLiteral("Drop Selection")}));
    EXPECT_EQ(store.history(p.id).entries.back().symbolName, QStringLiteral("selection.pin.in.out"));

    // Nothing floats any more: a second merge does nothing.
    EXPECT_FALSE(store.commitFloatingSelectionIfNeeded(0, true));
    // Index 5 lies beyond the single layer, and with nothing floating the answer is still a plain
    // false.
    EXPECT_FALSE(store.commitFloatingSelectionIfNeeded(5, true));
}

TEST(ProjectStoreSelectionBasics, MergeWithoutHistoryLeavesTheStepToTheCaller)
{
    ProjectStore store(false);
    open(store, floatingProject(QRectF(0, 0, 20, 20)));
    // Taken after open, so the later comparison sees just what the merge itself does to the
    // message.
    const QString status = store.statusMessage();
    ASSERT_TRUE(store.commitFloatingSelectionIfNeeded(0, false));
    EXPECT_EQ(store.statusMessage(), status);
    EXPECT_EQ(store.history(active(store).id).entries.size(), 1u);
}

TEST(ProjectStoreSelectionBasics, MergeRoundsThePlacementToWholePixels)
{
    // x 10.5 → 11 and width 20.4 → 20; a width of 0.3 still covers one pixel.
    struct Case { QRectF placement; int firstX; int lastX; };
    // The third rectangle runs backwards from (60, 20) by -20 each way, which covers x 40 to 59
    // and y 0 to 19.
    for (const Case& c : {Case{QRectF(10.5, 0, 20.4, 20), 11, 30}, Case{QRectF(40, 0, 0.3, 20), 40, 40},
                          Case{QRectF(60, 20, -20, -20), 40, 59}}) {
        ProjectStore store(false);
        open(store, floatingProject(c.placement));
        ASSERT_TRUE(store.commitFloatingSelectionIfNeeded(0, false));
        const QImage merged = pixels(active(store).layers[0], active(store));
        SCOPED_TRACE(c.placement.x());
        // Row 5 lies inside the placed rows 0 to 19 in all three cases, so the probes vary in x
        // alone.
        const int y = 5;
        EXPECT_PIXEL_NEAR(merged, c.firstX - 1, y, RasterTest::white, 0);
        EXPECT_PIXEL_NEAR(merged, c.firstX, y, RasterTest::red, 0);
        EXPECT_PIXEL_NEAR(merged, c.lastX, y, RasterTest::red, 0);
        EXPECT_PIXEL_NEAR(merged, c.lastX + 1, y, RasterTest::white, 0);
    }
}

TEST(ProjectStoreSelectionBasics, MergeRefusesWhenTheLayerIsGoneOrAPngIsDamaged)
{
    ProjectStore store(false);
    PaintProject gone = floatingProject(QRectF(0, 0, 20, 20));
    // A fresh id matches no layer, so the floating pixels have nowhere to go.
    gone.floatingSelection->layerID = QUuid::createUuid();
    PaintProject damagedFloat = floatingProject(QRectF(0, 0, 20, 20));
    damagedFloat.floatingSelection->pngData = PngData(QByteArray("not a png"));
    PaintProject damagedLayer = floatingProject(QRectF(0, 0, 20, 20));
    damagedLayer.layers[0].bitmapPNGData = PngData(QByteArray("not a png either"));
    for (const PaintProject& p : {gone, damagedFloat, damagedLayer}) {
        open(store, p);
        EXPECT_FALSE(store.commitFloatingSelectionIfNeeded(0, true));
        // Compares the whole project, so a merge that failed halfway, for example after clearing
        // the selection, would show up here.
        EXPECT_EQ(active(store), p);
        EXPECT_EQ(store.history(p.id).entries.size(), 1u);
    }
}

}
