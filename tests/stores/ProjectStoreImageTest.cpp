/*
 * Checks the commands that change a project's pixels or canvas through a ProjectStore: invert,
 * flips, rotate/zoom, resize, canvas size, trim, previews of alignment and colour removal,
 * plugins, and repeating the last action. Small synthetic pictures are encoded into layers, a
 * command runs, and decoded pixels are compared with positions worked out by hand. Next to the
 * pixels the tests follow the status line, the history steps and whether the command is remembered
 * for repeating. The open helper must run before active, layerPixels or steps are used, as these
 * read the active project.
 */
#include "stores/ProjectStore.h"

#include "models/PluginCatalog.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "support/MemoryShortage.h"

#include "StoreTestSupport.h"

#include <QPainter>

namespace {

// Written as QRgb so that they compare directly with QImage::pixel. The alpha is 255 or 0 in each
// of them, so storing them in a premultiplied image loses nothing and exact comparison works.
const QRgb kRed = qRgba(255, 0, 0, 255);
const QRgb kBlue = qRgba(0, 0, 255, 255);
const QRgb kGreen = qRgba(0, 255, 0, 255);
const QRgb kYellow = qRgba(255, 255, 0, 255);
const QRgb kWhite = qRgba(255, 255, 255, 255);
const QRgb kClear = qRgba(0, 0, 0, 0);

QImage filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // fromRgba keeps the alpha, which the QColor constructor taking a QRgb ignores; with that
    // constructor kClear would fill the image with opaque black.
    image.fill(QColor::fromRgba(color));
    return image;
}

QImage withRect(QImage image, const QRect& rect, QRgb color)
{
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is returned. It blends over what is there, so the colour must be opaque to
    // replace the pixels; drawing kClear would change nothing.
    QPainter(&image).fillRect(rect, QColor::fromRgba(color));
    return image;
}

// Without an image the layer has no PNG data at all, which is a different case from a layer whose
// picture is fully transparent. Each call makes a new id, so layers built from the same image stay
// distinct.
PaintLayer layerOf(const std::optional<QImage>& image, const QString& name = QStringLiteral("Layer"))
{
    PaintLayer layer{QUuid::createUuid(), name, true, false, 1, std::nullopt};
    if (image)
        layer.bitmapPNGData = PngCodec::encode(*image);
    return layer;
}

// A project whose last layer is selected.
PaintProject projectOf(double width, double height, std::vector<PaintLayer> layers)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Untitled");
    project.canvasWidth = width;
    project.canvasHeight = height;
    // Must be read before the move below empties the vector. The list needs at least one layer,
    // since back() on an empty vector is undefined.
    project.selectedLayerID = layers.back().id;
    project.layers = std::move(layers);
    project.lastModified = wholeSeconds(1'700'000'000);
    return project;
}

// Gives a null image both for a layer without PNG data and for bytes that do not decode, so a size
// or picture comparison against the result fails instead of crashing on an empty optional.
QImage pixelsOf(const PaintLayer& layer)
{
    if (!layer.bitmapPNGData)
        return {};
    return PngCodec::decode(*layer.bitmapPNGData).value_or(QImage());
}

class ProjectStoreImageTest : public ::testing::Test {
protected:
    // Opens the project as the active one, with its first history step as a new project has.
    void open(const PaintProject& project)
    {
        // Appends to a copy of the open list, so projects opened earlier in the test stay open
        // while the new one becomes active. The recording at the end is why steps() is 1 right
        // after open and a successful command makes it 2.
        std::vector<PaintProject> projects = store.openProjects();
        projects.push_back(project);
        store.setOpenProjects(projects);
        store.setActiveProjectID(project.id);
        store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    }
    // Needs an active project, because the optional index is dereferenced unchecked. It looks the
    // project up again on each call, so it follows undo, previews and a change of the active
    // project.
    const PaintProject& active() const { return store.openProjects()[size_t(*store.activeIndex())]; }
    QImage layerPixels(size_t index) const { return pixelsOf(active().layers[index]); }
    size_t steps() const { return store.history(active().id).entries.size(); }
    QString lastStepTitle() const { return store.history(active().id).entries.back().title; }

    ProjectStore store{false};
};

// ---- Invert, flip, rotate/zoom ----

TEST_F(ProjectStoreImageTest, InvertOverTransparentPixelsStillMergesTheFloatingPixels)
{
    PaintLayer painted = layerOf(filled(20, 20, kClear), QStringLiteral("Painted"));
    PaintLayer selected = layerOf(std::nullopt, QStringLiteral("Empty"));
    PaintProject project = projectOf(20, 20, {painted, selected});
    // The floating pixels belong to the painted layer, while the selected layer is the empty one.
    // Inverting therefore has nothing to work on, yet the merge must still reach the other layer.
    project.floatingSelection = FloatingPixelSelection{*PngCodec::encode(filled(4, 4, kBlue)), 4, 4, painted.id};
    project.pixelSelection = PixelSelection{5, 6, 4, 4, std::nullopt};
    project.isCanvasSelected = true;
    open(project);

    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Nothing to invert"));
    EXPECT_FALSE(active().floatingSelection);
    EXPECT_FALSE(active().pixelSelection);
    const QImage merged = layerPixels(0);
    // The selection starts at (5, 6) and is 4 by 4, so the merged block covers x 5 to 8 and y 6 to
    // 9. (5, 6) and (8, 9) are its opposite corners, and (9, 10) lies just outside.
    EXPECT_EQ(merged.pixel(5, 6), kBlue);
    EXPECT_EQ(merged.pixel(8, 9), kBlue);
    EXPECT_EQ(merged.pixel(9, 10), kClear);
    // The merge stays, and the history holds it: a step of its own, which undo takes back.
    const PaintHistoryState history = store.history(active().id);
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries.back().title, QStringLiteral("Drop Selection"));
    EXPECT_EQ(history.selectedIndex, 1);
    EXPECT_EQ(history.entries.back().project, active());
    // Nothing was inverted, so there is nothing to repeat.
    store.repeatLastAction();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("No action to repeat"));
    store.undo(active().id);
    EXPECT_EQ(active().floatingSelection, project.floatingSelection);
    EXPECT_EQ(layerPixels(0).pixel(5, 6), kClear);
}

TEST_F(ProjectStoreImageTest, InvertReportsWhetherAnAreaWasSelected)
{
    open(projectOf(4, 4, {layerOf(filled(4, 4, kRed))}));
    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Inverted selected layer"));
    // Each colour channel becomes 255 minus its value and the alpha stays: (255, 0, 0, 255) turns
    // into (0, 255, 255, 255). The second invert below brings the red back.
    EXPECT_EQ(layerPixels(0).pixel(2, 2), qRgba(0, 255, 255, 255));
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Invert"));

    PaintProject selected = active();
    selected.isCanvasSelected = true;
    // Selecting the canvas this way records no step, so the three steps counted at the end are the
    // opening one and the two inverts.
    store.setOpenProject(*store.activeIndex(), selected);
    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Inverted selected area"));
    EXPECT_EQ(layerPixels(0).pixel(2, 2), kRed);
    EXPECT_EQ(steps(), 3u);
}

// Invert or a flip given again and again on a large layer (a held key): each step of the history
// is its own, with its own pixels, and every second one is the very value two steps before, so
// that no more than one value's bytes are ever still to be made.
TEST_F(ProjectStoreImageTest, ACommandGivenAgainAndAgainAlternatesBetweenTwoValues)
{
    // Each row pairs a command with an independent way to compute its result on a plain QImage.
    // Each of these operations undoes itself when applied twice, which is what lets the store go
    // back to an earlier value instead of making a new one.
    const struct {
        const char* name;
        std::function<void(ProjectStore&)> give;
        QImage (*expected)(const QImage&);
    } commands[] = {
        {"invert", [](ProjectStore& s) { s.invertActiveImage(); },
         [](const QImage& image) {
             QImage result = image.copy();
             result.invertPixels();
             return result;
         }},
        {"flip horizontal", [](ProjectStore& s) { s.flipSelectedLayer(true); },
         [](const QImage& image) { return image.mirrored(true, false); }},
        {"flip vertical", [](ProjectStore& s) { s.flipSelectedLayer(false); },
         [](const QImage& image) { return image.mirrored(false, true); }},
    };
    // Every row changed by each command, compressed later.
    const QImage layer = PngTestSupport::randomImage(1600, 900, 71, true);
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        open(projectOf(1600, 900, {layerOf(layer)}));
        // Background work is held so that a low pendingCount cannot come from work that happened
        // to finish in between. It is released further down, before waiting for it.
        store.pixels().holdBackground(true);
        std::vector<PngData> values{*active().layers.front().bitmapPNGData};
        std::vector<QImage> expected{layer};
        for (int i = 1; i <= 6; ++i) {
            SCOPED_TRACE(i);
            command.give(store);
            values.push_back(*active().layers.front().bitmapPNGData);
            expected.push_back(command.expected(expected.back()));
            // For i = 1 the value differs from the starting one; for i = 2 it shares the buffer of
            // values[0], for i = 3 that of values[1], and so on. The seven values thus rest on two
            // buffers, one of which was there from the start, so at most one is pending.
            EXPECT_FALSE(values.back().sharesBufferWith(values[size_t(i) - 1]));
            if (i >= 2) {
                EXPECT_TRUE(values.back().sharesBufferWith(values[size_t(i) - 2]));
            }
            EXPECT_LE(store.pixels().pendingCount(), 1);
        }
        EXPECT_EQ(steps(), 7u);
        // Walks back from the sixth command to the opening step, decoding through the store's own
        // pixel cache while the background work is still held. Undo is skipped at i = 0, where no
        // earlier step is left.
        for (int i = 6; i >= 0; --i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(*store.pixels().decode(*active().layers.front().bitmapPNGData), expected[size_t(i)]);
            if (i > 0)
                store.undo(active().id);
        }
        store.pixels().holdBackground(false);
        store.pixels().waitForBackground();
        // With the background work done, the values collected earlier must also decode through the
        // codec alone, and to the same pictures. This covers the values of steps that have since
        // been undone.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(pixelsOf(PaintLayer{QUuid(), {}, true, false, 1, values[i]}), expected[i]) << "value " << i;
        store.closeProject(active().id);
    }
}

TEST_F(ProjectStoreImageTest, LockedLayerRefusesEveryPixelCommand)
{
    PaintLayer locked = layerOf(withRect(filled(10, 10, kClear), QRect(0, 0, 3, 3), kRed));
    locked.isLocked = true;
    open(projectOf(10, 10, {locked}));
    // Taken after opening, so the comparison at the end covers the whole project, not just the
    // pixels of the locked layer. The red corner gives a flip or a turn something visible to
    // change.
    const PaintProject before = active();
    store.setStatusMessage(QStringLiteral("Ready"));

    store.flipSelectedLayer(true);
    store.rotateZoomSelectedLayer(RotateZoomDialogResult{90, 100});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready")); // silent
    store.invertActiveImage();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Selected layer is locked"));
    EXPECT_FALSE(store.applyPlugin(PluginCatalog::builtIn().front()));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Selected layer is locked"));
    store.beginColorRemovalPreview();
    store.previewColorRemoval(ColorRemovalSettings{10, 0, ColorRemovalPreset::red});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Selected layer is locked"));
    store.commitColorRemovalPreview(); // no preview took: acts as cancel

    EXPECT_EQ(active(), before);
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(store.canRepeatLastAction());
}

// The commands on the selected layer's pixels all start the same way: without an active
// project, without a layer of the selected id, or on a locked layer they change nothing, record
// no step and remember nothing; only what the status line says differs. Align and colour removal
// are reached the way Repeat Last Action reaches them, after a run on a project since closed.
TEST(ProjectStoreSelectedLayerCommands, RefuseWithoutAProjectOrAnUnlockedSelectedLayer)
{
    const SablecrestPlugin& plugin = PluginCatalog::builtIn().front();
    const QString kept = QStringLiteral("Before");
    const QString locked = QStringLiteral("Selected layer is locked");
    const QString openAProject = QStringLiteral("Open a project to run ") + plugin.title;
    const QImage art = withRect(filled(10, 10, kClear), QRect(4, 4, 3, 3), kRed);
    // Leaves the store with a remembered action but no open project, so the later repeat meets the
    // situation under test and not the project it was learned on. ASSERT_TRUE returns from this
    // lambda only, not from the test, and for that the lambda has to return void.
    const auto rememberOnAnotherProject = [&](ProjectStore& store, const std::function<void()>& run) {
        PaintProject other = projectOf(10, 10, {layerOf(art)});
        store.setOpenProjects({other});
        store.setActiveProjectID(other.id);
        run();
        ASSERT_TRUE(store.canRepeatLastAction());
        store.closeProject(other.id);
    };
    // The text in withoutLayer serves both when no project is open and when the selected id
    // matches no layer. For the plugin this means that the request to open a project also appears
    // while one is open but its selected layer cannot be found.
    struct Command {
        const char* name;
        std::function<void(ProjectStore&)> remember; // before the project under test is opened
        std::function<void(ProjectStore&)> run;
        QString withoutLayer; // the status after each refusal
        QString whenLocked;
    };
    const Command commands[] = {
        {"invert", nullptr, [](ProjectStore& s) { s.invertActiveImage(); }, kept, locked},
        {"flip", nullptr, [](ProjectStore& s) { s.flipSelectedLayer(true); }, kept, kept},
        {"rotate/zoom", nullptr, [](ProjectStore& s) { s.rotateZoomSelectedLayer(RotateZoomDialogResult{90, 100}); },
         kept, kept},
        {"align",
         [&](ProjectStore& s) {
             // The art has a red block at (4, 4), away from the corner, so aligning to the top
             // left really moves something. A run that changed nothing would not be remembered,
             // and the repeat would then refuse for another reason.
             rememberOnAnotherProject(s, [&] {
                 s.beginAlignObjectPreview();
                 s.previewAlignObject(AlignObjectAction::topLeft);
                 s.commitAlignObjectPreview();
             });
         },
         [](ProjectStore& s) { s.repeatLastAction(); }, kept, locked},
        {"colour removal",
         [&](ProjectStore& s) {
             rememberOnAnotherProject(s, [&] {
                 s.beginColorRemovalPreview();
                 s.previewColorRemoval(ColorRemovalSettings{10, 0, ColorRemovalPreset::red});
                 s.commitColorRemovalPreview();
             });
         },
         [](ProjectStore& s) { s.repeatLastAction(); }, kept, locked},
        {"plugin", nullptr, [&](ProjectStore& s) { EXPECT_FALSE(s.applyPlugin(plugin)); }, openAProject, locked},
    };
    enum class Situation { noProject, noSelectedLayer, lockedLayer };
    const std::pair<Situation, const char*> situations[] = {{Situation::noProject, "no project"},
                                                             {Situation::noSelectedLayer, "no selected layer"},
                                                             {Situation::lockedLayer, "a locked layer"}};
    for (const Command& command : commands) {
        for (const auto& [situation, described] : situations) {
            SCOPED_TRACE(std::string(command.name) + " with " + described);
            // A new store for each of the 18 pairings of six commands and three situations, so
            // neither a remembered action nor a history carries over.
            ProjectStore store(false);
            if (command.remember)
                command.remember(store);
            std::optional<PaintProject> before;
            if (situation != Situation::noProject) {
                PaintProject project = projectOf(10, 10, {layerOf(art)});
                if (situation == Situation::noSelectedLayer)
                    project.selectedLayerID = QUuid::createUuid();
                else
                    project.layers.back().isLocked = true;
                store.setOpenProjects({project});
                store.setActiveProjectID(project.id);
                store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
                before = project;
            }
            // Taken after the setup and right before the run. A refused command must neither
            // replace nor clear it: it stays empty for the commands called directly and stays the
            // learned action for the two reached by repeating.
            const std::optional<RepeatablePaintAction> remembered = store.lastRepeatableAction();
            // Set last, because the setup itself may change the status. Finding this text again
            // afterwards shows that the command stayed silent.
            store.setStatusMessage(kept);

            command.run(store);
            const QString said = situation == Situation::lockedLayer ? command.whenLocked : command.withoutLayer;
            EXPECT_EQ(store.statusMessage(), said);
            EXPECT_EQ(store.lastRepeatableAction(), remembered);
            if (before) {
                ASSERT_EQ(store.openProjects().size(), 1u);
                EXPECT_EQ(store.openProjects().front(), *before);
                EXPECT_EQ(store.history(before->id).entries.size(), 1u);
            } else {
                EXPECT_TRUE(store.openProjects().empty());
            }
        }
    }
}

TEST_F(ProjectStoreImageTest, FlipIsRepeatedOnWhateverProjectIsActive)
{
    // Red covers columns 0 and 1 of 10, so a horizontal flip moves it to columns 8 and 9. An edge
    // column checks the direct flip and column 8 the repeated one.
    const QImage leftRed = withRect(filled(10, 4, kClear), QRect(0, 0, 2, 4), kRed);
    open(projectOf(10, 4, {layerOf(leftRed)}));
    store.flipSelectedLayer(true);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Flip Horizontal applied"));
    EXPECT_EQ(layerPixels(0).pixel(9, 0), kRed);
    EXPECT_EQ(layerPixels(0).pixel(0, 0), kClear);

    open(projectOf(10, 4, {layerOf(leftRed)}));
    // The first project is still open, but the repeat goes to the active one: its two steps are
    // New Project and the repeated flip.
    store.repeatLastAction();
    EXPECT_EQ(layerPixels(0).pixel(8, 3), kRed);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Flip Horizontal"));
}

// The zoomed picture is drawn onto the canvas-sized layer; nothing of its own size is made, so
// zooms far past the image size limits are applied, clipped to the canvas.
TEST_F(ProjectStoreImageTest, RotateZoomFarPastTheImageSizeLimitsIsAppliedClippedToTheCanvas)
{
    const QImage leftRed = withRect(filled(9000, 4, kClear), QRect(0, 0, 4500, 4), kRed);
    open(projectOf(9000, 4, {layerOf(leftRed)}));
    // Zooming to 400 percent about the centre at x = 4500 shows at each column x the source column
    // 4500 + (x - 4500) / 4. Column 4400 shows 4475, which is red, 4600 shows 4525, which is
    // clear, and column 0 shows 3375, red again.
    store.rotateZoomSelectedLayer(RotateZoomDialogResult{0, 400}); // 36000 pixels wide
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Rotate / Zoom applied"));
    EXPECT_EQ(layerPixels(0).pixel(4400, 2), kRed) << "left of the centre, zoomed out from it";
    EXPECT_EQ(layerPixels(0).pixel(4600, 2), kClear);
    EXPECT_EQ(layerPixels(0).pixel(0, 2), kRed);
    EXPECT_EQ(steps(), 2u);

    open(projectOf(100, 100, {layerOf(filled(100, 100, kRed))}));
    store.rotateZoomSelectedLayer(RotateZoomDialogResult{0, 1e6});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Rotate / Zoom applied"));
    EXPECT_EQ(layerPixels(0).pixel(0, 0), kRed) << "the centre pixel now covers the canvas";
    EXPECT_EQ(layerPixels(0).pixel(99, 99), kRed);

    // Works on the result of the zoom before, which filled the canvas with red. At 50 percent the
    // picture shrinks about the centre to columns and rows 25 to 75, so (50, 50) stays red and
    // (10, 10) becomes clear.
    store.rotateZoomSelectedLayer(RotateZoomDialogResult{0, 50});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Rotate / Zoom applied"));
    EXPECT_EQ(layerPixels(0).pixel(50, 50), kRed);
    EXPECT_EQ(layerPixels(0).pixel(10, 10), kClear);
}

// ---- Resize, canvas size, trim ----

TEST_F(ProjectStoreImageTest, ResizeDoublesEveryPixelWithHardEdges)
{
    QImage checker(100, 50, QImage::Format_ARGB32_Premultiplied);
    // Neighbouring pixels differ everywhere, so smoothing of any kind while resizing would produce
    // mixed colours and fail the exact comparison below.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? kRed : kBlue);
    PaintProject project = projectOf(100, 50, {layerOf(checker), layerOf(std::nullopt)});
    // Both selections sit over the first layer. The resize drops them without merging: green
    // pixels in the layer would break the comparison with the checker pattern.
    project.pixelSelection = PixelSelection{1, 1, 5, 5, std::nullopt};
    project.floatingSelection = FloatingPixelSelection{*PngCodec::encode(filled(5, 5, kGreen)), 5, 5,
                                                       project.layers[0].id};
    open(project);

    store.resizeActiveImage(ResizeDialogResult{200, 100, 144, CanvasAnchor::center});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Resized image to 200 x 100"));
    EXPECT_EQ(active().canvasWidth, 200);
    EXPECT_EQ(active().resolutionDPI, 144);
    EXPECT_FALSE(active().pixelSelection);
    EXPECT_FALSE(active().floatingSelection);
    const QImage resized = layerPixels(0);
    ASSERT_EQ(resized.size(), QSize(200, 100));
    // Doubling turns each source pixel into a 2 by 2 block, so the target pixel (3, 5) must equal
    // the source pixel (1, 2).
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(resized.pixel(x, y), checker.pixel(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Resize"));
}

TEST_F(ProjectStoreImageTest, ResizeRefusesSizesPastTheCapAndUnreadableLayers)
{
    open(projectOf(10, 10, {layerOf(filled(10, 10, kRed))}));
    const PaintProject before = active();
    store.resizeActiveImage(ResizeDialogResult{100000, 100000, 72, CanvasAnchor::left});
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Resize refused: ")));
    // 40000 by 10 is only 400000 pixels, fewer than other pictures here have, so it is the length
    // of the side that is refused. The checks match the start of the message and leave the reason
    // after it open.
    store.resizeActiveCanvas(ResizeDialogResult{40000, 10, 72, CanvasAnchor::left});
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Canvas size refused: ")));
    EXPECT_EQ(active(), before);

    // A layer whose bytes do not decode would come out blank: nothing changes instead.
    PaintProject damaged = projectOf(10, 10, {layerOf(filled(10, 10, kRed)), layerOf(std::nullopt)});
    damaged.layers[1].bitmapPNGData = PngData(QByteArray("not a png"));
    open(damaged);
    store.resizeActiveImage(ResizeDialogResult{20, 20, 72, CanvasAnchor::left});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Resize failed: a layer could not be redrawn"));
    EXPECT_EQ(active(), damaged);
    EXPECT_EQ(steps(), 1u);
    // Neither the two refusals nor the failure is remembered, so a repeat cannot run them again on
    // another project.
    EXPECT_FALSE(store.canRepeatLastAction());
}

// One canvas change with the place the old picture must end up. The offset is the difference in
// size, split according to the anchor: all of it on the left for a right anchor, half of it for a
// centred one, none for a left one.
struct CanvasCase {
    CanvasAnchor anchor;
    QSize from;
    QSize to;
    QPoint oldTopLeftAt; // where the old image's top-left pixel lands (may be off the canvas)
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class CanvasSizeTest : public ProjectStoreImageTest, public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasSizeTest, PlacesTheOldImageAtTheAnchor)
{
    const CanvasCase c = GetParam();
    // Four quadrants of different colours so that any shift shows.
    const int w = c.from.width(), h = c.from.height();
    QImage old = filled(w, h, kRed);
    // The right and lower parts take w - w / 2 and h - h / 2, so the quadrants would still reach
    // the edges with an odd size.
    old = withRect(old, QRect(w / 2, 0, w - w / 2, h / 2), kBlue);
    old = withRect(old, QRect(0, h / 2, w / 2, h - h / 2), kGreen);
    old = withRect(old, QRect(w / 2, h / 2, w - w / 2, h - h / 2), kYellow);
    open(projectOf(w, h, {layerOf(old)}));

    store.resizeActiveCanvas(ResizeDialogResult{double(c.to.width()), double(c.to.height()), 72, c.anchor});
    EXPECT_EQ(store.statusMessage(),
              QStringLiteral("Changed canvas to %1 x %2").arg(c.to.width()).arg(c.to.height()));
    EXPECT_EQ(store.lastCanvasResizeAnchor(), c.anchor);
    const QImage result = layerPixels(0);
    ASSERT_EQ(result.size(), c.to);
    for (int y = 0; y < c.to.height(); ++y) {
        for (int x = 0; x < c.to.width(); ++x) {
            // Goes from the result back to the old picture. With the old corner at (100, 50), the
            // target (100, 50) reads source (0, 0), while (99, 50) gives (-1, 0), which lies
            // outside and must be clear.
            const QPoint source = QPoint(x, y) - c.oldTopLeftAt;
            const QRgb expected = QRect(0, 0, w, h).contains(source) ? old.pixel(source) : kClear;
            ASSERT_EQ(result.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// Growing from 100 x 100 to 300 x 200 about the centre leaves 200 / 2 = 100 and 100 / 2 = 50.
// Shrinking to 50 x 50 at the bottom right gives 50 - 100 = -50 both ways, so only the yellow
// quadrant remains. The left anchor still centres vertically: (14 - 10) / 2 = 2.
INSTANTIATE_TEST_SUITE_P(Anchors, CanvasSizeTest,
                         ::testing::Values(CanvasCase{CanvasAnchor::center, {100, 100}, {300, 200}, {100, 50}},
                                           CanvasCase{CanvasAnchor::bottomRight, {100, 100}, {50, 50}, {-50, -50}},
                                           CanvasCase{CanvasAnchor::topRight, {10, 10}, {14, 12}, {4, 0}},
                                           CanvasCase{CanvasAnchor::left, {10, 10}, {12, 14}, {0, 2}}));

TEST_F(ProjectStoreImageTest, RepeatedCanvasSizeUsesItsRememberedAnchor)
{
    const QImage red = filled(10, 10, kRed);
    open(projectOf(10, 10, {layerOf(red)}));
    store.resizeActiveCanvas(ResizeDialogResult{20, 20, 72, CanvasAnchor::topRight});
    store.setLastCanvasResizeAnchor(CanvasAnchor::left); // what a later, cancelled dialog proposed

    open(projectOf(10, 10, {layerOf(red)}));
    store.repeatLastAction();
    const QImage result = layerPixels(0);
    ASSERT_EQ(result.size(), QSize(20, 20));
    // With the top right anchor the old 10 by 10 picture covers x 10 to 19 and y 0 to 9. Had the
    // repeat used the left anchor set above, the red would cover x 0 to 9 and y 5 to 14, and the
    // first two checks would fail.
    EXPECT_EQ(result.pixel(10, 0), kRed);
    EXPECT_EQ(result.pixel(19, 9), kRed);
    EXPECT_EQ(result.pixel(0, 0), kClear);
    EXPECT_EQ(result.pixel(10, 10), kClear);
    EXPECT_EQ(store.lastCanvasResizeAnchor(), CanvasAnchor::topRight);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Canvas Size"));
}

TEST_F(ProjectStoreImageTest, TrimReportsWhenThereIsNothingToTrim)
{
    // White is opaque and counts as content, so the bounds already equal the canvas. A fully clear
    // picture has no bounds at all and gets a message of its own, and neither case makes a step.
    open(projectOf(30, 20, {layerOf(filled(30, 20, kWhite)), layerOf(std::nullopt)}));
    store.trimTransparentWhitespace();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("No transparent whitespace to trim"));
    EXPECT_EQ(steps(), 1u);

    open(projectOf(30, 20, {layerOf(filled(30, 20, kClear)), layerOf(std::nullopt)}));
    store.trimTransparentWhitespace();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("No non-transparent pixels to trim"));
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ProjectStoreImageTest, TrimCropsToTheContentOfEveryLayerHiddenOnesIncluded)
{
    // The red block covers x 10 to 13 and y 5 to 8, the hidden blue one x 20 to 21 and y 12 to 14.
    // Together they span x 10 to 21 and y 5 to 14, which gives 12 x 10. Everything moves by (-10,
    // -5), so the blue corner at (20, 12) lands on (10, 7).
    PaintLayer visible = layerOf(withRect(filled(40, 30, kClear), QRect(10, 5, 4, 4), kRed));
    PaintLayer hidden = layerOf(withRect(filled(40, 30, kClear), QRect(20, 12, 2, 3), kBlue));
    hidden.isVisible = false;
    PaintProject project = projectOf(40, 30, {visible, hidden});
    project.resolutionDPI = 300;
    project.isCanvasSelected = true;
    open(project);

    store.trimTransparentWhitespace();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Trimmed image to 12 x 10"));
    EXPECT_EQ(active().canvasWidth, 12);
    EXPECT_EQ(active().canvasHeight, 10);
    // The resolution survives the crop, whereas the selection of the canvas is cleared.
    EXPECT_EQ(active().resolutionDPI, 300);
    EXPECT_FALSE(active().isCanvasSelected);
    EXPECT_EQ(layerPixels(0).pixel(0, 0), kRed);
    EXPECT_EQ(layerPixels(0).pixel(4, 0), kClear);
    EXPECT_EQ(layerPixels(1).pixel(10, 7), kBlue);
    EXPECT_EQ(layerPixels(1).pixel(11, 9), kBlue);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Trim Whitespace"));

    // Trim is not remembered: nothing was before it.
    store.repeatLastAction();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("No action to repeat"));
}

// ---- Previews ----

TEST_F(ProjectStoreImageTest, OnlyTheLastAlignPreviewIsAppliedAndCommitRecordsOneStep)
{
    const QImage block = withRect(filled(100, 100, kClear), QRect(40, 40, 10, 10), kRed);
    open(projectOf(100, 100, {layerOf(block)}));

    store.beginAlignObjectPreview();
    store.previewAlignObject(AlignObjectAction::topLeft);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Previewing Top Left"));
    EXPECT_EQ(layerPixels(0).pixel(0, 0), kRed);
    store.previewAlignObject(AlignObjectAction::bottomRight);
    const QImage previewed = layerPixels(0);
    // Compares the whole picture, so a block left over at the top left from the first preview
    // would show. Previews change the open project but record nothing, hence still one step.
    EXPECT_EQ(previewed, withRect(filled(100, 100, kClear), QRect(90, 90, 10, 10), kRed));
    EXPECT_EQ(steps(), 1u);

    store.commitAlignObjectPreview();
    EXPECT_EQ(steps(), 2u);
    // The step carries the general title, while the status line names the chosen alignment.
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Align Object"));
    EXPECT_EQ(store.history(active().id).entries.back().symbolName, QStringLiteral("square.grid.3x3"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Bottom Right applied"));
    EXPECT_EQ(layerPixels(0), previewed);
}

TEST_F(ProjectStoreImageTest, AFailedPreviewRestoresAndTurnsCommitIntoCancel)
{
    const QImage block = withRect(filled(100, 100, kClear), QRect(0, 0, 10, 10), kRed);
    open(projectOf(100, 100, {layerOf(block)}));
    const PaintProject original = active();

    store.beginAlignObjectPreview();
    store.previewAlignObject(AlignObjectAction::bottomRight);
    // The block starts at the top left and the first preview moved it away. This one can only find
    // nothing to move if it works from the original picture and not from the preview before it.
    store.previewAlignObject(AlignObjectAction::topLeft); // already there: nothing to move
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Nothing to align"));
    EXPECT_EQ(active(), original);
    store.commitAlignObjectPreview();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Align cancelled"));
    EXPECT_EQ(active(), original);
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(store.canRepeatLastAction());
}

TEST_F(ProjectStoreImageTest, ColorRemovalCommitRecordsOneStepAndCancelNone)
{
    const QImage art = withRect(filled(20, 20, kWhite), QRect(5, 5, 5, 5), kRed);
    open(projectOf(20, 20, {layerOf(art)}));
    const PaintProject original = active();

    store.beginColorRemovalPreview();
    store.previewColorRemoval(ColorRemovalSettings{5, 0, ColorRemovalPreset::red});
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Previewing color removal"));
    // Red went transparent in the first preview. It is back here because the second preview also
    // starts from the original, and only the white is removed.
    store.previewColorRemoval(ColorRemovalSettings{5, 0, ColorRemovalPreset::white});
    EXPECT_EQ(layerPixels(0).pixel(6, 6), kRed); // the red preview did not stay
    EXPECT_EQ(qAlpha(layerPixels(0).pixel(0, 0)), 0);
    store.cancelColorRemovalPreview();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Color removal cancelled"));
    EXPECT_EQ(active(), original);
    EXPECT_EQ(steps(), 1u);

    store.beginColorRemovalPreview();
    store.previewColorRemoval(ColorRemovalSettings{5, 0, ColorRemovalPreset::white});
    ASSERT_TRUE(active().layers[0].bitmapPNGData);
    // Keeps the shown value to compare buffers afterwards. sharesBufferWith looks at the storage
    // and not at the content, so equal bytes encoded a second time would not pass.
    const PngData shown = *active().layers[0].bitmapPNGData;
    // The dialog's OK asks again for what its last preview showed: kept, not made again.
    store.previewColorRemoval(ColorRemovalSettings{5, 0, ColorRemovalPreset::white});
    ASSERT_TRUE(active().layers[0].bitmapPNGData);
    EXPECT_TRUE(active().layers[0].bitmapPNGData->sharesBufferWith(shown));
    store.commitColorRemovalPreview();
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Color Removal"));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Removed White"));

    // The primary preset uses the colour current when the repeat runs.
    open(projectOf(20, 20, {layerOf(art)}));
    // The remembered preset is white, so making red the primary colour must not change what is
    // repeated: the white background goes and the red block at (6, 6) stays.
    store.setPrimaryColor(ColorValue{1, 0, 0, 1});
    store.repeatLastAction(); // white again
    EXPECT_EQ(qAlpha(layerPixels(0).pixel(0, 0)), 0);
    EXPECT_EQ(layerPixels(0).pixel(6, 6), kRed);
    EXPECT_EQ(steps(), 2u);
}

// ---- Plugins and repeat ----

TEST_F(ProjectStoreImageTest, PluginRecordsOneStepNamedAfterIt)
{
    const SablecrestPlugin& plugin = PluginCatalog::builtIn().front();
    // No project is open yet, so this checks the refusal before the successful run further down.
    EXPECT_FALSE(store.applyPlugin(plugin));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Open a project to run ") + plugin.title);

    open(projectOf(16, 16, {layerOf(withRect(filled(16, 16, kWhite), QRect(4, 4, 8, 8), kRed))}));
    const PaintProject before = active();
    EXPECT_TRUE(store.applyPlugin(plugin));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Applied ") + plugin.title);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepTitle(), plugin.title);
    EXPECT_EQ(store.history(active().id).entries.back().symbolName, plugin.symbolName);
    store.undo(active().id);
    EXPECT_EQ(active().layers, before.layers);
}

// An effect that cannot read its layer, or runs out of memory, leaves the project as it was (the
// floating pixels unmerged) and makes no step; either way the status line says only that the
// effect could not process the layer.
TEST_F(ProjectStoreImageTest, PluginThatFailsLeavesTheProjectAsItWas)
{
    const SablecrestPlugin& plugin = PluginCatalog::builtIn().back();
    for (const bool memoryRunsOut : {false, true}) {
        SCOPED_TRACE(memoryRunsOut ? "memory runs out" : "the layer's bytes do not decode");
        PaintLayer layer = layerOf(filled(16, 16, kRed));
        if (!memoryRunsOut)
            layer.bitmapPNGData = PngData(QByteArray("damaged"));
        PaintProject project = projectOf(16, 16, {layer});
        // Another layer state to be kept: the effect must not leave these pixels merged when it
        // fails, which the comparison with the untouched project covers.
        project.floatingSelection = FloatingPixelSelection{*PngCodec::encode(filled(4, 4, kBlue)), 4, 4, layer.id};
        open(project);
        {
            // The shortage lasts as long as this object, so the inner block ends it before the
            // checks below, which need memory themselves. The optional leaves it out in the round
            // with damaged bytes.
            std::optional<MemoryShortage::Simulation> shortage;
            if (memoryRunsOut)
                shortage.emplace();
            EXPECT_FALSE(store.applyPlugin(plugin));
        }
        EXPECT_EQ(store.statusMessage(), plugin.title + QStringLiteral(" could not process this layer"));
        EXPECT_EQ(active(), project);
        EXPECT_EQ(steps(), 1u);
    }
}

TEST_F(ProjectStoreImageTest, RepeatWithNothingRememberedSaysSo)
{
    EXPECT_FALSE(store.canRepeatLastAction());
    store.repeatLastAction();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("No action to repeat"));
}

TEST_F(ProjectStoreImageTest, RepeatReplaysResizeAndRotateWithTheirParameters)
{
    open(projectOf(10, 10, {layerOf(filled(10, 10, kRed))}));
    store.resizeActiveImage(ResizeDialogResult{0, 4, 72, CanvasAnchor::left}); // width 0 counts as 1
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Resized image to 1 x 4"));
    open(projectOf(30, 30, {layerOf(filled(30, 30, kBlue))}));
    // Repeats the request for 0 by 4 on a larger project. The zero width counts as 1 again, and
    // row 3 is the last one of the 1 by 4 result.
    store.repeatLastAction();
    EXPECT_EQ(active().canvasWidth, 1);
    EXPECT_EQ(active().canvasHeight, 4);
    EXPECT_EQ(layerPixels(0).pixel(0, 3), kBlue);

    // The bar fills rows 9 and 10, evenly around the centre of the 20 by 20 canvas. A quarter turn
    // puts it in columns 9 and 10 whichever way it goes, and the repeated turn brings it back to
    // the rows. With the opening step that makes three.
    const QImage bar = withRect(filled(20, 20, kClear), QRect(0, 9, 20, 2), kRed);
    open(projectOf(20, 20, {layerOf(bar)}));
    store.rotateZoomSelectedLayer(RotateZoomDialogResult{90, 100});
    EXPECT_EQ(layerPixels(0).pixel(9, 0), kRed); // horizontal bar turned upright
    EXPECT_EQ(layerPixels(0).pixel(0, 9), kClear);
    store.repeatLastAction(); // turned back
    EXPECT_EQ(layerPixels(0).pixel(0, 9), kRed);
    EXPECT_EQ(steps(), 3u);
}

}
