/*
 * Checks the store's selection commands (select all, drop, copy, cut and paste) through the
 * project, the history, the status line and the clipboard together. A paste leaves its pixels
 * floating above a layer with the pixel selection as their frame. They become part of the layer
 * only when another command drops them or a further paste merges them. Most tests open a small
 * project, run one or two commands and compare all the places a command could have touched, so a
 * refused command has to leave each of them as it was.
 */
#include "stores/ProjectStore.h"

#include "SelectionTestSupport.h"
#include "raster/LayerRasterMasks.h"
#include "services/platform/ClipboardImageService.h"
#include "services/platform/ScriptedUserQuestions.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <string>

using namespace SelectionTest;
using RasterTest::Rgba;

namespace {

// A 100 × 100 project: a white background and, on top and selected, a layer with a blue
// square at (40, 40, 20, 20).
PaintProject twoLayerProject()
{
    QImage ink = RasterTest::filled(100, 100, Qt::transparent);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            ink.setPixelColor(x, y, Qt::blue);
    return project(100, 100, {layer(QStringLiteral("Background"), RasterTest::filled(100, 100, Qt::white)),
                              layer(QStringLiteral("Ink"), ink)});
}

// The stated size matches the PNG's, and a test that needs a mismatch changes it afterwards. The
// source position is left empty unless given, and a paste uses it only when both coordinates are
// there.
PastedImage pasted(int width, int height, const QColor& color, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt)
{
    return PastedImage{RasterTest::png(RasterTest::filled(width, height, color)), double(width), double(height), x, y};
}

class SelectionCommandsTest : public ::testing::Test {
protected:
    // The clipboard belongs to the application and not to the store, so what one test copied would
    // still be there for the next.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    ProjectStore store{false};
};

TEST_F(SelectionCommandsTest, SelectAllWhilePixelsFloatRecordsADropThenTheSelectAll)
{
    open(store, twoLayerProject());
    // The red square floats at (5, 5) and is not yet in the layer. Selecting all needs the frame
    // for itself, so the floating pixels are merged first and that merge gets its own step, which
    // lets the user undo the two separately.
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red, 5, 5), false);
    store.selectAllCanvas();

    const PaintProject& p = active(store);
    // The first title is the "Open" step that opening records, so mid(1) leaves the steps made by
    // the commands.
    EXPECT_EQ(historyTitles(store, p.id).mid(1),
              (QStringList{QStringLiteral("Paste"), QStringLiteral("Drop Selection"), QStringLiteral("Select All")}));
    EXPECT_FALSE(p.floatingSelection);
    EXPECT_TRUE(p.isCanvasSelected);
    EXPECT_EQ(p.pixelSelection, (PixelSelection{0, 0, 100, 100, std::nullopt}));
    EXPECT_PIXEL_NEAR(pixels(p.layers[1], p), 5, 5, RasterTest::red, 0);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Selected canvas pixels"));
    EXPECT_EQ(store.selectedTool(), PaintTool::rectangleSelect);

    // A second select all changes nothing in the project, so no step is added.
    const int steps = int(store.history(p.id).entries.size());
    store.selectAllCanvas();
    EXPECT_EQ(int(store.history(p.id).entries.size()), steps);
}

TEST_F(SelectionCommandsTest, DropMergesFloatingPixelsOrDeselects)
{
    open(store, twoLayerProject());
    const QUuid id = active(store).id;
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red), false);
    ASSERT_TRUE(store.canDropSelection());
    // Dropping takes away both the floating pixels and the selection, so a second call finds
    // nothing to drop and must not add an empty step.
    store.dropSelection();
    EXPECT_EQ(historyTitles(store, id).last(), QStringLiteral("Drop Selection"));
    EXPECT_FALSE(store.canDropSelection());
    const int steps = int(store.history(id).entries.size());
    store.dropSelection();
    EXPECT_EQ(int(store.history(id).entries.size()), steps);

    // Floating pixels whose layer is gone are discarded with the selection.
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red), false);
    PaintProject orphaned = active(store);
    // A random id matches no layer, so there is nothing to merge into. The drop then turns into a
    // plain deselect, and the step and the status line say so instead of claiming a merge.
    orphaned.floatingSelection->layerID = QUuid::createUuid();
    store.setOpenProject(0, orphaned);
    store.dropSelection();
    EXPECT_FALSE(active(store).floatingSelection);
    EXPECT_FALSE(active(store).pixelSelection);
    EXPECT_EQ(historyTitles(store, id).last(), QStringLiteral("Deselect"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Deselected pixels"));
}

TEST_F(SelectionCommandsTest, CopyClipsTheSelectionToTheCanvasAndKeepsItsOrigin)
{
    PaintProject p = twoLayerProject();
    p.layers[1].bitmapPNGData = RasterTest::png(RasterTest::filled(100, 100, Qt::green));
    // The selection runs from 95 to 105 on a canvas of 100, so only 5 by 5 pixels exist to copy.
    // The origin stays at 95, which lets a later paste land where the pixels came from.
    p.pixelSelection = PixelSelection{95, 95, 10, 10, std::nullopt};
    p.isCanvasSelected = true;
    open(store, p);

    ASSERT_TRUE(store.copySelectedCanvasPixels());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Copied selected pixels"));
    // Copying only reads: the project, with its selection, must come out unchanged.
    EXPECT_EQ(active(store), p);
    const Result<std::optional<PastedImage>> back = ClipboardImageService::pastedImage(store.pixels());
    ASSERT_TRUE(back.ok() && back.value());
    EXPECT_EQ(back.value()->width, 5);
    EXPECT_EQ(back.value()->height, 5);
    EXPECT_EQ(back.value()->sourceX, 95);
    EXPECT_EQ(back.value()->sourceY, 95);
    const QImage image = *PngCodec::decode(back.value()->pngData);
    EXPECT_EQ(image.size(), QSize(5, 5));
    EXPECT_PIXEL_NEAR(image, 4, 4, RasterTest::green, 0);
}

TEST_F(SelectionCommandsTest, CopyWhilePixelsFloatCopiesThemScaledToTheSelection)
{
    open(store, twoLayerProject());
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red, 0, 0), false);
    PaintProject p = active(store);
    // The frame is now 20 by 30 while the floating image is still 10 by 10, as after the user has
    // stretched it. The copy must have the size of the frame. Its last pixel, (19, 29), lies at
    // (49, 59) on the canvas, inside the blue square, so a copy taken from the layer would be blue
    // there.
    p.pixelSelection = PixelSelection{30, 30, 20, 30, std::nullopt};
    store.setOpenProject(0, p);

    ASSERT_TRUE(store.copySelectedCanvasPixels());
    const std::optional<PastedImage> back = ClipboardImageService::pastedImage(store.pixels()).value();
    ASSERT_TRUE(back);
    const QImage image = *PngCodec::decode(back->pngData);
    EXPECT_EQ(image.size(), QSize(20, 30));
    EXPECT_PIXEL_NEAR(image, 19, 29, RasterTest::red, 0); // the floating red, not the blue layer beneath
    EXPECT_EQ(back->sourceX, 30);
}

TEST_F(SelectionCommandsTest, CopyAndCutRefuseSilentlyWithoutASelection)
{
    open(store, twoLayerProject());
    store.setStatusMessage(QStringLiteral("Before"));
    EXPECT_FALSE(store.copySelectedCanvasPixels());
    EXPECT_FALSE(store.cutSelectedCanvasPixels());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Before"));
    // An empty clipboard is not an error: the result is good and holds no image. SetUp cleared it,
    // so an image here could only have come from the refused commands.
    EXPECT_FALSE(ClipboardImageService::pastedImage(store.pixels()).value());
}

// A selection that holds no whole pixel of the canvas leaves the commands that work on the
// selected area nothing to do: each ends as it would without a selection, with no failure on the
// status line, no step, the project and the clipboard as they were.
TEST_F(SelectionCommandsTest, SelectionsWithoutAWholePixelEndTheAreaCommandsQuietly)
{
    struct Shape {
        const char* name;
        PixelSelection selection;
    };
    // Each shape covers no canvas pixel for a different reason. The first ends at -0.6 + 0.5 =
    // -0.1, left of column 0. The one at x = 100 begins just past the last column, 99. The ellipse
    // has a valid mask, but its top, 130, is below the last row.
    const Shape shapes[] = {
        {"narrower than a pixel, left of the canvas", PixelSelection{-0.6, 10, 0.5, 5, std::nullopt}},
        {"without width", PixelSelection{10, 10, 0, 5, std::nullopt}},
        {"without height", PixelSelection{10, 10, 5, 0, std::nullopt}},
        {"starting at the right edge", PixelSelection{100, 10, 10, 10, std::nullopt}},
        {"an ellipse wholly below the canvas",
         PixelSelection{10, 130, 20, 10, LayerRasterService::ellipseSelectionMask(store.pixels(), 20, 10)}},
    };
    struct Command {
        const char* name;
        std::function<void(ProjectStore&)> run;
        QString status; // the status line afterwards
    };
    const QString before = QStringLiteral("Before");
    // The commands that return a result are checked inside their lambdas, and the others only by
    // what they leave behind. Invert is the one that answers with a message of its own, the rest
    // keep the line as it was.
    const Command commands[] = {
        {"cut", [](ProjectStore& s) { EXPECT_FALSE(s.cutSelectedCanvasPixels()); }, before},
        {"copy", [](ProjectStore& s) { EXPECT_FALSE(s.copySelectedCanvasPixels()); }, before},
        {"flip horizontal", [](ProjectStore& s) { s.flipSelectedLayer(true); }, before},
        {"flip vertical", [](ProjectStore& s) { s.flipSelectedLayer(false); }, before},
        {"rotate / zoom", [](ProjectStore& s) { s.rotateZoomSelectedLayer(RotateZoomDialogResult{90, 100}); }, before},
        {"invert", [](ProjectStore& s) { s.invertActiveImage(); }, QStringLiteral("Nothing to invert")},
    };
    for (const Shape& shape : shapes) {
        for (const Command& command : commands) {
            const std::string where = std::string(shape.name) + ", " + command.name;
            // A new project for each pair of shape and command, so a command that did change
            // something would not spoil the pairs after it.
            PaintProject p = twoLayerProject();
            p.layers[1].bitmapPNGData = RasterTest::png(RasterTest::filled(100, 100, Qt::green));
            p.isCanvasSelected = true;
            p.pixelSelection = shape.selection;
            open(store, p);
            // Text on the clipboard shows a wrong copy at once, because an image put there would
            // replace it.
            QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
            store.setStatusMessage(before);

            command.run(store);
            EXPECT_EQ(active(store), p) << where;
            EXPECT_EQ(historyTitles(store, p.id), QStringList{QStringLiteral("Open")}) << where;
            EXPECT_EQ(store.statusMessage(), command.status) << where;
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept")) << where;
        }
    }
}

TEST_F(SelectionCommandsTest, CutOnALockedLayerChangesNothing)
{
    PaintProject p = twoLayerProject();
    // The lock must stop the cut before it copies. Otherwise the clipboard would be replaced
    // although no pixels were removed.
    p.layers[1].isLocked = true;
    p.isCanvasSelected = true;
    p.pixelSelection = PixelSelection{40, 40, 20, 20, std::nullopt};
    open(store, p);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    store.setStatusMessage(QStringLiteral("Before"));

    EXPECT_FALSE(store.cutSelectedCanvasPixels());
    EXPECT_EQ(active(store), p);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Before"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(store.history(p.id).entries.size(), 1u);
}

TEST_F(SelectionCommandsTest, CutFromALayerClearsThePixelsAndKeepsTheSelection)
{
    PaintProject p = twoLayerProject();
    p.isCanvasSelected = true;
    p.pixelSelection = PixelSelection{45, 45, 10, 10, std::nullopt};
    open(store, p);

    ASSERT_TRUE(store.cutSelectedCanvasPixels());
    const PaintProject& after = active(store);
    // The selection stays after a cut from a layer, so the same area can be worked on further. A
    // cut of floating pixels ends it, as the next test shows.
    EXPECT_EQ(after.pixelSelection, p.pixelSelection);
    EXPECT_TRUE(after.isCanvasSelected);
    const QImage ink = pixels(after.layers[1], after);
    // The selection covers columns 45 to 54, so its first and last pixels are cleared while column
    // 44, just outside, stays blue.
    EXPECT_PIXEL_NEAR(ink, 45, 45, RasterTest::transparent, 0);
    EXPECT_PIXEL_NEAR(ink, 54, 54, RasterTest::transparent, 0);
    EXPECT_PIXEL_NEAR(ink, 44, 45, RasterTest::blue, 0);
    EXPECT_EQ(after.layers[0], p.layers[0]);
    EXPECT_EQ(historyTitles(store, p.id).last(), QStringLiteral("Cut"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Cut selected pixels"));
    const std::optional<PastedImage> cut = ClipboardImageService::pastedImage(store.pixels()).value();
    ASSERT_TRUE(cut);
    EXPECT_PIXEL_NEAR(*PngCodec::decode(cut->pngData), 0, 0, RasterTest::blue, 0);
}

TEST_F(SelectionCommandsTest, CutOfFloatingPixelsEndsTheSelectionAndLeavesTheLayer)
{
    open(store, twoLayerProject());
    // Kept before the paste. After the cut the layer must equal it exactly, so the red pixels were
    // neither merged into the layer on the way out nor was anything cut from beneath them.
    const PaintLayer before = active(store).layers[1];
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red, 5, 5), false);
    ASSERT_TRUE(store.cutSelectedCanvasPixels());
    const PaintProject& after = active(store);
    EXPECT_FALSE(after.floatingSelection);
    EXPECT_FALSE(after.pixelSelection);
    EXPECT_FALSE(after.isCanvasSelected);
    EXPECT_EQ(after.layers[1], before);
}

TEST_F(SelectionCommandsTest, PasteWithExpandGrowsTheCanvasRightAndDown)
{
    // The colour of each pixel gives its coordinates, red for x and green for y, so a background
    // that was moved or scaled while the canvas grew would show the wrong colour.
    PaintProject p = project(200, 200, {layer(QStringLiteral("Background"), RasterTest::generated(200, 200, [](int x, int y) {
                                            return QColor(x, y, 0);
                                        }))});
    open(store, p);
    const std::optional<PaintProject> result = store.pasteImageIntoActiveProject(pasted(300, 200, Qt::red, 50, 40), true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, active(store));
    // The new size is what the pasted image reaches from its position: 50 + 300 = 350 wide and 40
    // + 200 = 240 high.
    EXPECT_EQ(result->canvasWidth, 350);
    EXPECT_EQ(result->canvasHeight, 240);
    EXPECT_EQ(result->pixelSelection, (PixelSelection{50, 40, 300, 200, std::nullopt}));
    const QImage background = pixels(result->layers[0], *result);
    EXPECT_EQ(background.size(), QSize(350, 240));
    EXPECT_PIXEL_NEAR(background, 199, 199, (Rgba{199, 199, 0, 255}), 0);
    EXPECT_PIXEL_NEAR(background, 120, 30, (Rgba{120, 30, 0, 255}), 0);
    // The strips gained at the right and the bottom are transparent, also on the background layer,
    // and are not filled with white or with repeated edge pixels.
    EXPECT_PIXEL_NEAR(background, 200, 0, RasterTest::transparent, 0);
    EXPECT_PIXEL_NEAR(background, 0, 200, RasterTest::transparent, 0);
    EXPECT_EQ(historyTitles(store, p.id).last(), QStringLiteral("Expand Canvas"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Pasted image as selected pixels and expanded canvas"));
    EXPECT_EQ(store.selectedTool(), PaintTool::moveSelectedPixels);
}

TEST_F(SelectionCommandsTest, PastePlacementCases)
{
    struct Case {
        std::optional<double> x, y;
        bool expands;
        double expectedX, expectedY, canvas;
        QString title;
    };
    // With x alone the position is not complete, so the image goes to (0, 0). In the third case
    // the step is called "Expand Canvas" because expanding was asked for, although 30 pixels fit
    // in 100 and the canvas stays the same. In the last the image reaches to 95 + 30 = 125 and is
    // neither moved back nor clipped in its frame.
    const Case cases[] = {
        {10, 20, false, 10, 20, 100, QStringLiteral("Paste")},
        {10, std::nullopt, false, 0, 0, 100, QStringLiteral("Paste")},
        {std::nullopt, std::nullopt, true, 0, 0, 100, QStringLiteral("Expand Canvas")}, // fits: no growth
        {95, 0, false, 95, 0, 100, QStringLiteral("Paste")}, // reaching past the canvas is allowed
    };
    for (const Case& c : cases) {
        ProjectStore s(false);
        open(s, twoLayerProject());
        const std::optional<PaintProject> result = s.pasteImageIntoActiveProject(pasted(30, 30, Qt::red, c.x, c.y), c.expands);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->pixelSelection, (PixelSelection{c.expectedX, c.expectedY, 30, 30, std::nullopt}));
        EXPECT_EQ(result->canvasWidth, c.canvas);
        EXPECT_EQ(historyTitles(s, result->id).last(), c.title);
        // The floating pixels are tied to the selected, unlocked layer, so no layer is added and a
        // later drop merges into that one.
        EXPECT_EQ(result->floatingSelection->layerID, result->layers[1].id);
        EXPECT_EQ(result->layers.size(), 2u);
    }
}

TEST_F(SelectionCommandsTest, PasteOntoALockedLayerMakesANewLayer)
{
    PaintProject p = twoLayerProject();
    p.layers[1].isLocked = true;
    open(store, p);
    const std::optional<PaintProject> result = store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red), false);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->layers.size(), 3u);
    // The locked layer is not touched. The new one lies on top and becomes the selected layer, and
    // the floating pixels point to it, so dropping them does not run into the lock.
    EXPECT_EQ(result->layers[1], p.layers[1]);
    const PaintLayer& added = result->layers[2];
    EXPECT_EQ(added.name, QStringLiteral("Pasted Image"));
    EXPECT_TRUE(added.isVisible);
    EXPECT_FALSE(added.isLocked);
    EXPECT_EQ(added.opacity, 1);
    EXPECT_EQ(result->selectedLayerID, added.id);
    EXPECT_EQ(result->floatingSelection->layerID, added.id);
}

TEST_F(SelectionCommandsTest, PasteWhilePixelsFloatMergesTheEarlierOnesFirst)
{
    open(store, twoLayerProject());
    const QUuid id = active(store).id;
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red, 0, 0), false);
    store.pasteImageIntoActiveProject(pasted(10, 10, Qt::green, 80, 80), false);

    const PaintProject& p = active(store);
    // The first paste is now in the layer, while at (80, 80) the layer is still empty because the
    // green pixels only float there.
    EXPECT_PIXEL_NEAR(pixels(p.layers[1], p), 0, 0, RasterTest::red, 0);
    EXPECT_PIXEL_NEAR(pixels(p.layers[1], p), 80, 80, RasterTest::transparent, 0);
    EXPECT_EQ(p.pixelSelection, (PixelSelection{80, 80, 10, 10, std::nullopt}));
    // Here the merge is part of the second paste's step. Select all, by contrast, records a
    // separate "Drop Selection" before its own.
    EXPECT_EQ(historyTitles(store, id).mid(1), (QStringList{QStringLiteral("Paste"), QStringLiteral("Paste")}));
}

TEST_F(SelectionCommandsTest, PasteRefusesSizesPastTheCanvasLimit)
{
    open(store, twoLayerProject());
    const PaintProject before = active(store);
    // A small image whose source position would grow the canvas past the limit.
    EXPECT_FALSE(store.pasteImageIntoActiveProject(pasted(10, 10, Qt::red, 40000, 0), true));
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Paste failed:")));
    EXPECT_EQ(active(store), before);
    // An image claiming a size past the limit.
    PastedImage huge = pasted(10, 10, Qt::red);
    // Only the stated width changes, the PNG is still 10 by 10. The size is refused even without
    // expanding, so the check does not depend on the canvas having to grow.
    huge.width = 100000;
    EXPECT_FALSE(store.pasteImageIntoActiveProject(huge, false));
    EXPECT_EQ(active(store), before);
    EXPECT_EQ(store.history(before.id).entries.size(), 1u);
}

TEST_F(SelectionCommandsTest, PasteWithoutAProjectMakesOne)
{
    // With no project open, the image makes one of its own size, 30 by 20, and the first step in
    // its history is "Paste" instead of "Open".
    const std::optional<PaintProject> result = store.pasteImageIntoActiveProject(pasted(30, 20, Qt::red), false);
    ASSERT_TRUE(result);
    EXPECT_EQ(store.openProjects().size(), 1u);
    EXPECT_EQ(store.activeProjectID(), result->id);
    EXPECT_EQ(result->title, QStringLiteral("Pasted Image"));
    EXPECT_EQ(result->canvasWidth, 30);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Created Pasted Image from clipboard"));
    EXPECT_EQ(historyTitles(store, result->id), QStringList{QStringLiteral("Paste")});
}

TEST_F(SelectionCommandsTest, FloatingBoundsAreTheVisiblePixelsOnTheCanvas)
{
    QImage dot = RasterTest::filled(10, 10, Qt::transparent);
    // The two red dots span columns 2 to 6 and rows 3 to 4, which gives a rectangle of 5 by 2 at
    // (2, 3). The transparent rest of the 10 by 10 image does not count.
    dot.setPixelColor(2, 3, Qt::red);
    dot.setPixelColor(6, 4, Qt::red);
    PaintProject p = twoLayerProject();
    p.floatingSelection = FloatingPixelSelection{RasterTest::png(dot), 10, 10, p.layers[1].id};
    // Without a pixel selection the floating image counts as lying at the canvas origin. The
    // project is passed in and never opened, so the bounds come from the argument and not from the
    // store's own projects.
    EXPECT_EQ(store.floatingSelectionBounds(p), QRectF(2, 3, 5, 2));
    // At (95, 20) the dots span columns 97 to 101. Only 97 to 99 are on the canvas, so the width
    // falls from 5 to 3 while the height stays 2.
    p.pixelSelection = PixelSelection{95, 20, 10, 10, std::nullopt};
    EXPECT_EQ(store.floatingSelectionBounds(p), QRectF(97, 23, 3, 2)); // cut at the canvas edge
    // From column 120 on nothing is on the canvas, and the answer is no rectangle at all instead
    // of an empty one.
    p.pixelSelection = PixelSelection{120, 20, 10, 10, std::nullopt};
    EXPECT_FALSE(store.floatingSelectionBounds(p));
}

TEST_F(SelectionCommandsTest, PlacementChoiceDecidesHowALargerImageIsPasted)
{
    auto panels = std::make_shared<ScriptedUserQuestions>();
    struct Case { int answer; size_t projects; double canvas; };
    // The image is 150 wide on a canvas of 100, so the user is asked. Answer 0 opens a second
    // project, 1 widens the canvas to 150, 2 pastes and keeps it at 100, and 3 pastes nothing and
    // returns no project.
    for (const Case& c : {Case{0, 2, 100}, Case{1, 1, 150}, Case{2, 1, 100}, Case{3, 1, 100}}) {
        ProjectStore s(false, {panels, {}, nullptr});
        open(s, twoLayerProject());
        panels->alertAnswers = {c.answer};
        const std::optional<PaintProject> result = s.pasteImageWithPlacementChoice(pasted(150, 20, Qt::red));
        EXPECT_EQ(result.has_value(), c.answer != 3) << c.answer;
        EXPECT_EQ(s.openProjects().size(), c.projects) << c.answer;
        // The front project is the one opened first, so with answer 0 this also shows that the
        // original kept its size.
        EXPECT_EQ(s.openProjects().front().canvasWidth, c.canvas) << c.answer;
    }
    // An image that fits is placed without asking.
    panels->alerts.clear();
    ProjectStore s(false, {panels, {}, nullptr});
    open(s, twoLayerProject());
    EXPECT_TRUE(s.pasteImageWithPlacementChoice(pasted(10, 10, Qt::red)));
    // The questions from the loop were cleared beforehand, so an entry in the list could only come
    // from this paste. No answer was scripted for it either.
    EXPECT_TRUE(panels->alerts.empty());
}

}
