/*
 * Runs whole-layer commands on stores opened from one generated image and compares decoded layer
 * pixels. For each command, a store whose selection was dropped supplies the expected result, so
 * no output is hard-coded; fresh stores with the canvas selected must then match it, add one
 * history entry and undo cleanly. Separate tests cover the status text of an invert, and a cut,
 * whose pixels are read back through the system clipboard.
 */
#include "stores/ProjectStore.h"

#include "SelectionTestSupport.h"
#include "models/DialogValues.h"
#include "models/png/PngCodec.h"
#include "services/platform/ClipboardImageService.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <string>
#include <vector>

// A photo opens with its whole canvas selected, and Select All gives the same state: every
// command of the whole layer gives there what it gives with nothing selected, keeps the selection,
// and is undone back to the photo's very bytes.
namespace {

// Large enough that each command's change is compressed in the background, as a photo's is.
constexpr int width = 1200;
constexpr int height = 900;

// Builds an opaque pattern that differs under mirroring: the top-left pixel is (0, 0, 0), while
// the top-right one, at x = 1199, is (201, 0, 175). With alpha at 255, premultiplied and plain
// colour values are equal, so exact comparison after a PNG round trip is possible.
QImage photo()
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 255);
    }
    return image;
}

struct Command {
    std::string name;
    std::function<void(ProjectStore&)> run;
};

std::vector<Command> commands()
{
    return {
        {"invert", [](ProjectStore& s) { s.invertActiveImage(); }},
        {"flip horizontal", [](ProjectStore& s) { s.flipSelectedLayer(true); }},
        {"flip vertical", [](ProjectStore& s) { s.flipSelectedLayer(false); }},
        {"rotate / zoom", [](ProjectStore& s) { s.rotateZoomSelectedLayer(RotateZoomDialogResult{30, 80}); }},
    };
}

// The photo opened as a user opens one: its whole canvas selected.
void openPhoto(ProjectStore& store, const QImage& image)
{
    // ASSERT_TRUE compiles only in a function returning void, so callers read the opened project
    // from the store instead of from a return value.
    ASSERT_TRUE(store.createProject(PastedImage{RasterTest::png(image), double(width), double(height), std::nullopt, std::nullopt}, std::nullopt));
}

// Needs at least one layer in the active project. Callers use the reference at once and fetch it
// again after each command or undo.
const PaintLayer& photoLayer(const ProjectStore& store) { return SelectionTest::active(store).layers.front(); }

QImage layerPixels(const ProjectStore& store)
{
    return SelectionTest::pixels(photoLayer(store), SelectionTest::active(store));
}

}

TEST(WholeCanvasSelectionCommands, GiveWhatNothingSelectedGivesAndUndoBack)
{
    const QImage image = photo();
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        ProjectStore unselected{false};
        openPhoto(unselected, image);
        unselected.dropSelection();
        ASSERT_FALSE(SelectionTest::active(unselected).isCanvasSelected);
        command.run(unselected);
        const QImage expected = layerPixels(unselected);
        // Without this check, a command that did nothing would pass every comparison below.
        ASSERT_NE(expected, image) << "the command changed the photo";

        for (const bool selectAll : {false, true}) {
            SCOPED_TRACE(selectAll ? "after Select All" : "as the photo opens");
            ProjectStore store{false};
            openPhoto(store, image);
            if (selectAll) {
                store.dropSelection();
                store.selectAllCanvas();
            }
            // A copy, because the command and the undo change the store's own project while the
            // checks still need the earlier state.
            const PaintProject before = SelectionTest::active(store);
            ASSERT_TRUE(before.isCanvasSelected);
            ASSERT_EQ(before.pixelSelection, (PixelSelection{0, 0, width, height, std::nullopt}));
            const size_t steps = store.history(before.id).entries.size();

            command.run(store);
            EXPECT_EQ(layerPixels(store), expected);
            // Exactly one new entry means the single undo below takes back the whole command.
            EXPECT_EQ(store.history(before.id).entries.size(), steps + 1);
            EXPECT_TRUE(SelectionTest::active(store).isCanvasSelected) << "the selection stays";
            EXPECT_EQ(SelectionTest::active(store).pixelSelection, before.pixelSelection);

            store.undo(before.id);
            // Compares the stored PNG data as well as the pixels, since a fresh encoding could
            // show the same picture with different bytes.
            EXPECT_TRUE(photoLayer(store).bitmapPNGData == before.layers.front().bitmapPNGData)
                << "undone back to the photo's own bytes";
            EXPECT_EQ(layerPixels(store), image);
        }
    }
}

TEST(WholeCanvasSelectionCommands, InvertSaysAnAreaWasSelected)
{
    ProjectStore store{false};
    openPhoto(store, photo());
    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Inverted selected area"));
    store.dropSelection();
    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Inverted selected layer"));
    // Inverting maps a channel value v to 255 - v, so 201 becomes 54 and then 201 again; this
    // holds only if both calls covered the whole layer.
    EXPECT_EQ(layerPixels(store), photo()) << "inverted twice";
}

TEST(WholeCanvasSelectionCommands, CutClearsTheWholeLayerAndCopiesIt)
{
    // Emptied first so that an image found later can only come from the cut.
    QGuiApplication::clipboard()->clear();
    ProjectStore store{false};
    const QImage image = photo();
    openPhoto(store, image);
    const PaintProject before = SelectionTest::active(store);
    ASSERT_TRUE(store.cutSelectedCanvasPixels());
    QImage cleared(width, height, QImage::Format_ARGB32_Premultiplied);
    // A QImage built from a size has uninitialized pixels, so the fill is needed before comparing.
    cleared.fill(Qt::transparent);
    EXPECT_EQ(layerPixels(store), cleared);
    const Result<std::optional<PastedImage>> copied = ClipboardImageService::pastedImage(store.pixels());
    ASSERT_TRUE(copied.ok() && copied.value());
    // Comparing optionals makes a failed decode an ordinary test failure instead of a dereference
    // of nothing.
    EXPECT_EQ(PngCodec::decode(copied.value()->pngData), std::optional<QImage>(image));
    EXPECT_TRUE(SelectionTest::active(store).isCanvasSelected);
    store.undo(before.id);
    EXPECT_EQ(layerPixels(store), image);
    QGuiApplication::clipboard()->clear();
}
