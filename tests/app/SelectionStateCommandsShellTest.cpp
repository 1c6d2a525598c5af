/*
 * Each pixel command is run from each selection state and compared with a model computed
 * separately. For every pair the test opens a photo in a new tab, enters the state, copies the
 * project, and lets expectedOutcome work out the layer, clipboard and selection from that copy
 * before run() performs the real command. The results are then read back from the store, the
 * clipboard and the canvas. One model and editor window serve all pairs, so settings made on the
 * store last from one pair to the next, while the photo's tab is closed after each.
 */
#include "AppShellTestSupport.h"
#include "DropTestSupport.h"

#include "app/StandardWindowContent.h"
#include "services/platform/ClipboardImageService.h"
#include "stores/SelectionStates.h"
#include "views/canvas/CanvasShownRender.h"
#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

using namespace SelectionStates;

namespace {

// A new value needs a name in commandName, a case in expectedOutcome, a case in run and an entry
// in the test's own list; the list is written out by hand, so a value left out of it is not
// tested.
enum class Command { flipHorizontal, flipVertical, invert, quarterTurn, halfTurn, doubleSize, cut, copy, paste, drop, bucket };

const char* commandName(Command command)
{
    switch (command) {
    case Command::flipHorizontal: return "Flip Horizontal";
    case Command::flipVertical: return "Flip Vertical";
    case Command::invert: return "Invert";
    case Command::quarterTurn: return "Rotate / Zoom by 90 degrees";
    case Command::halfTurn: return "Rotate / Zoom by 180 degrees";
    case Command::doubleSize: return "Rotate / Zoom to 200 percent";
    case Command::cut: return "Cut";
    case Command::copy: return "Copy";
    case Command::paste: return "Paste";
    case Command::drop: return "an image file dropped";
    case Command::bucket: return "Paint Bucket";
    }
    return "?";
}

// What pasting and dropping bring, and where: a copy of this program's keeps its origin, a file
// dropped has none.
const QImage& clipboardPicture()
{
    // Built on first use and then kept, so the reference stays valid and each call compares
    // against the same pixels.
    static const QImage picture = pastedPicture(12, 10);
    return picture;
}
const QPoint clipboardOrigin(40, 30);
const QImage& droppedPicture()
{
    // Its width of 10 differs from the clipboard picture's 12, and it is mirrored, so the two
    // cannot be taken for each other.
    static const QImage picture = pastedPicture(10, 8).mirrored(true, false);
    return picture;
}
// Where the paint bucket is clicked: inside the block of one colour.
const QPointF bucketPoint(10.5, 30.5);
// Opaque red as 0xAARRGGBB. It must stay equal to the ColorValue{1, 0, 0, 1} that run() sets as
// the primary colour.
const QRgb bucketColour = 0xffff0000u;

// The selection part of a project.
struct Selected {
    bool isCanvasSelected = false;
    std::optional<PixelSelection> pixelSelection;
    std::optional<FloatingPixelSelection> floatingSelection;
    friend bool operator==(const Selected&, const Selected&) = default;
};

// Copies the three parts out, so the result stays as it was when the store's project changes
// later.
Selected selectedIn(const PaintProject& project)
{
    return {project.isCanvasSelected, project.pixelSelection, project.floatingSelection};
}

// What a command must leave: the selected layer's pixels, the clipboard's image (nothing where it
// must not be written), and the selection.
struct Expected {
    QImage layer;
    std::optional<QImage> clipboard;
    Selected selection;
    // Where the command leaves floating pixels of its own (paste, drop): them and where they
    // are, and the layer after Escape merges them.
    std::optional<QImage> floating;
    QPoint floatingAt;
};

// For commands that leave no floating pixels of their own: floating stays empty, which sends the
// test to the plain comparison of the whole selection.
Expected outcome(QImage layer, std::optional<QImage> clipboard, Selected selection)
{
    return Expected{std::move(layer), std::move(clipboard), std::move(selection), std::nullopt, QPoint()};
}

// The model of the command from the state: the layer's pixels before, and the project as the
// state left it.
Expected expectedOutcome(Command command, const QImage& before, const PaintProject& entered)
{
    // From here to the switch, the values the cases share are derived. Without a selection the
    // work area is the whole canvas.
    const std::optional<PixelSelection> selection = activeSelection(entered);
    const QImage weights = selectionWeights(selection, canvasWidth, canvasHeight);
    const QRect area = selection ? workRect(*selection, canvasWidth, canvasHeight) : QRect(0, 0, canvasWidth, canvasHeight);
    const bool floats = entered.floatingSelection.has_value();
    const QImage floatingPixels = floats ? decoded(entered.floatingSelection->pngData) : QImage();
    // Floating pixels merged into their layer where they are shown.
    const QImage merged = floats ? drawnOver(before, floatingPixels, area.topLeft()) : before;
    // The two usual endings: kept is the selection exactly as the state left it, ended is a
    // default Selected, with no canvas, pixel or floating selection.
    const Selected kept = selectedIn(entered);
    const Selected ended{};

    switch (command) {
    case Command::flipHorizontal:
    case Command::flipVertical:
        // Floating pixels are neither merged nor flipped: the layer under the selection is.
        return outcome(movedWithin(before, weights, area, 0, command == Command::flipHorizontal), std::nullopt, kept);
    case Command::quarterTurn:
    case Command::halfTurn:
        // The count is in quarter turns, 1 for 90 degrees and 2 for 180, matching the angles run()
        // passes. As with the flips, the layer used is the one before any merge.
        return outcome(movedWithin(before, weights, area, command == Command::quarterTurn ? 1 : 2), std::nullopt, kept);
    case Command::doubleSize:
        return outcome(zoomedWithin(before, weights, area, 2), std::nullopt, kept);
    case Command::invert:
        // Floating pixels join their layer first, and the area they were in is inverted.
        return outcome(invertedPixels(merged, weights), std::nullopt, floats ? ended : kept);
    case Command::cut:
        // With nothing selected, Cut leaves the layer alone and must not write the clipboard.
        if (!selection)
            return outcome(before, std::nullopt, kept);
        // Floating pixels are not in the layer yet, so cutting them takes them to the clipboard,
        // leaves the layer as it was and ends the selection.
        if (floats)
            return outcome(before, floatingPixels, ended);
        // Otherwise the selected pixels are cleared from the layer and their crop goes to the
        // clipboard, while the selection stays.
        return outcome(clearedPixels(before, weights), croppedPixels(before, weights, area), kept);
    case Command::copy:
        if (!selection)
            return outcome(before, std::nullopt, kept);
        // Copy takes the floating pixels when there are some, else the crop of the layer, and
        // changes neither layer nor selection.
        return outcome(before, floats ? floatingPixels : croppedPixels(before, weights, area), kept);
    case Command::paste:
    case Command::drop: {
        const QImage& picture = command == Command::paste ? clipboardPicture() : droppedPicture();
        const QPoint at = command == Command::paste ? clipboardOrigin : QPoint(0, 0);
        // The new selection is the picture's own rectangle: 40, 30, 12 by 10 for a paste and 0, 0,
        // 10 by 8 for a drop. The floating part is left empty here because the test checks it
        // separately against picture and at.
        Selected pasted{true, PixelSelection{double(at.x()), double(at.y()), double(picture.width()),
                                             double(picture.height()), std::nullopt},
                        std::nullopt};
        // The layer is the merged one: pixels already floating go into it before the new picture
        // takes their place.
        return {merged, std::nullopt, pasted, picture, at};
    }
    case Command::bucket:
        // The fill takes the region around the point whatever is selected, and ends the selection.
        return outcome(filledRegion(merged, QPoint(int(bucketPoint.x()), int(bucketPoint.y())), bucketColour), std::nullopt, ended);
    }
    return {};
}

// The canvas and content pointers belong to the editor window and are fetched only once, in SetUp.
// They stay usable because the keeper tab holds that window open between cases.
class SelectionStateCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(files.isValid());
        makeModel();
        installStandardWindowContent(windows());
        photoPath = files.filePath(QStringLiteral("Photo.png"));
        ASSERT_TRUE(photo().save(photoPath, "PNG"));
        droppedPath = files.filePath(QStringLiteral("Dropped.png"));
        ASSERT_TRUE(droppedPicture().save(droppedPath, "PNG"));
        // A tab that stays open, so that closing each case's photo leaves the editor as it is.
        keeper = store().createProject(QUrl::fromLocalFile(photoPath));
        ASSERT_TRUE(keeper);
        windows().showEditorWindow(keeper->id);
        settle();
        canvas = windows().editorWindow()->findChild<CanvasView*>();
        ASSERT_NE(canvas, nullptr);
        content = qobject_cast<EditorContentView*>(windows().editorWindow()->centralWidget());
        ASSERT_NE(content, nullptr);
    }

    // Performs the command as a user would, or through the store for rotate and zoom, then
    // settles. A failed ASSERT in here ends only this method, so the caller's checks still run.
    void run(Command command)
    {
        AppCommands& commands = windows().commands();
        switch (command) {
        case Command::flipHorizontal: commands.flipHorizontal->trigger(); break;
        case Command::flipVertical: commands.flipVertical->trigger(); break;
        case Command::invert: commands.invert->trigger(); break;
        // The pair is an angle in degrees and a zoom in percent, so 100 keeps the size and, in the
        // zoom case, 0 means no turn.
        case Command::quarterTurn: store().rotateZoomSelectedLayer(RotateZoomDialogResult{90, 100}); break;
        case Command::halfTurn: store().rotateZoomSelectedLayer(RotateZoomDialogResult{180, 100}); break;
        case Command::doubleSize: store().rotateZoomSelectedLayer(RotateZoomDialogResult{0, 200}); break;
        case Command::cut: commands.cut->trigger(); break;
        case Command::copy: commands.copy->trigger(); break;
        case Command::paste: {
            const QImage& picture = clipboardPicture();
            ASSERT_TRUE(ClipboardImageService::writePNGImage(store().pixels(), picture, QStringLiteral("Sample"),
                                                             clipboardOrigin));
            commands.paste->trigger();
            // The paste finishes through later events, so the wait is for a floating selection as
            // wide as the picture, 12 pixels, and not merely for any floating selection, since the
            // state may have begun with one.
            ASSERT_TRUE(waitUntil([&] { return floatingWidth() == picture.width(); }));
            break;
        }
        case Command::drop: {
            const auto data = filesDrag({droppedPath});
            ASSERT_TRUE(dropOn(content, *data));
            ASSERT_TRUE(waitUntil([&] { return floatingWidth() == droppedPicture().width(); }));
            break;
        }
        case Command::bucket: {
            // Nothing here puts the tool, the match percentage or the colour back, and the store
            // is shared by all cases; the bucket comes last in the test's list.
            store().setSelectedTool(PaintTool::paintBucket);
            store().setPaintBucketMatchPercentage(0);
            store().setPrimaryColor(ColorValue{1, 0, 0, 1});
            settle();
            // Canvas coordinates are scaled by the zoom and moved by the canvas origin: at a zoom
            // of 2 the point (10.5, 30.5) lies 21 right of and 61 below the corner.
            const QPointF at = canvas->canvasOriginInViewport() + bucketPoint * canvas->effectiveZoom();
            QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at.toPoint());
            break;
        }
        }
        settle();
    }

    // Gives 0 when nothing floats, which never equals a picture's width, so the waits above go on
    // until the image has arrived.
    int floatingWidth() const
    {
        const PaintProject& project = activeProject(model->store());
        return project.floatingSelection ? int(project.floatingSelection->width) : 0;
    }

    // The image on the clipboard as a paste would take it; nothing when it holds none.
    std::optional<QImage> clipboardImage()
    {
        // A failed read and an empty clipboard both come back as nothing, so a caller cannot tell
        // them apart.
        const Result<std::optional<PastedImage>> pasted = ClipboardImageService::pastedImage(store().pixels());
        if (!pasted.ok() || !pasted.value())
            return std::nullopt;
        return decoded(pasted.value()->pngData);
    }

    QTemporaryDir files;
    QString photoPath;
    QString droppedPath;
    std::optional<PaintProject> keeper;
    CanvasView* canvas = nullptr;
    EditorContentView* content = nullptr;
};

}

// Every pixel command from every selection state a user meets, against a model of what it must
// do: the pixels stored, the clipboard, the selection left, and what the canvas then shows.
TEST_F(SelectionStateCommands, EachCommandFromEachSelectionStateMatchesTheModel)
{
    const Command commands[] = {Command::flipHorizontal, Command::flipVertical, Command::invert,
                                Command::quarterTurn,    Command::halfTurn,     Command::doubleSize,
                                Command::cut,            Command::copy,         Command::paste,
                                Command::drop,           Command::bucket};
    for (const Command command : commands) {
        for (const State state : allStates()) {
            SCOPED_TRACE(std::string(commandName(command)) + " from " + stateName(state));
            // Emptied for each pair; otherwise an image left by an earlier Cut, Copy or Paste
            // would look like one written by a command that must write none.
            QGuiApplication::clipboard()->clear();
            const std::optional<PaintProject> opened = store().createProject(QUrl::fromLocalFile(photoPath));
            ASSERT_TRUE(opened);
            windows().showEditorWindow(opened->id);
            settle();
            const QImage before = selectedLayerPixels(activeProject(store()));
            ASSERT_TRUE(samePixels(before, photo()));
            enter(store(), state);
            settle();
            // A copy, not a reference: the model needs the project as it was before the command
            // changes it in the store.
            const PaintProject entered = activeProject(store());
            const Expected expected = expectedOutcome(command, before, entered);
            // Masked states may differ by one step per channel from the model; the others must
            // match exactly.
            const int tolerance = isMasked(state) ? 1 : 0;

            run(command);

            const PaintProject& after = activeProject(store());
            // Everything below reads the active project, so it has to be the photo opened for this
            // pair and not the keeper tab.
            ASSERT_EQ(after.id, opened->id);
            EXPECT_TRUE(samePixels(selectedLayerPixels(after), expected.layer, tolerance)) << "the layer's pixels";
            const std::optional<QImage> clipboard = clipboardImage();
            // For the other commands the clipboard is not compared. Cut or Copy with no selection
            // expects nothing, which holds only because it was cleared at the start.
            const bool writesClipboard = command == Command::cut || command == Command::copy;
            if (writesClipboard) {
                EXPECT_EQ(clipboard.has_value(), expected.clipboard.has_value()) << "the clipboard";
                if (clipboard && expected.clipboard) {
                    EXPECT_TRUE(samePixels(*clipboard, *expected.clipboard, tolerance)) << "the clipboard's pixels";
                }
            }
            const Selected selected = selectedIn(after);
            // Compared part by part, as the model keeps the floating pixels apart from the
            // selection; a single comparison would fail on the floating part it leaves empty.
            if (expected.floating) {
                EXPECT_EQ(selected.isCanvasSelected, expected.selection.isCanvasSelected);
                EXPECT_EQ(selected.pixelSelection, expected.selection.pixelSelection);
                ASSERT_TRUE(selected.floatingSelection) << "the image floats";
                EXPECT_EQ(selected.floatingSelection->layerID, after.selectedLayerID);
                EXPECT_TRUE(samePixels(decoded(selected.floatingSelection->pngData), *expected.floating));
            } else {
                EXPECT_TRUE(selected == expected.selection) << "the selection";
            }
            EXPECT_TRUE(CanvasShownRender::canvasShowsFreshRender(store(), *canvas));

            if (expected.floating) {
                // Escape puts the floating image into the layer where it was shown.
                store().dropSelection();
                settle();
                // expected.layer already includes whatever floated before the command, so only the
                // new picture is drawn over it, at (40, 30) for a paste and (0, 0) for a drop.
                EXPECT_TRUE(samePixels(selectedLayerPixels(activeProject(store())),
                                       drawnOver(expected.layer, *expected.floating, expected.floatingAt), tolerance))
                    << "the layer after Escape";
                EXPECT_TRUE(CanvasShownRender::canvasShowsFreshRender(store(), *canvas));
            }
            // Closes only this pair's tab; the next pair opens the unchanged file again.
            store().closeProject(opened->id);
            settle();
        }
    }
}
