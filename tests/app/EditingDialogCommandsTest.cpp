/*
 * Drives the editing dialogs' commands from the window coordinator through to the store, with
 * callbacks in place of the dialogs. A test opens a project, installs an EditingDialogRequesters
 * whose callbacks answer at once, asks for a dialog and lets the event loop run, since the dialogs
 * open only after the current event. It then reads the active project, its history and the status
 * message. An empty answer means a cancelled dialog. The align and color removal callbacks also
 * get a preview function, which changes the layer before they answer.
 */
#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "models/png/PngCodec.h"

#include <QAction>
#include <QPainter>

#include <functional>
#include <memory>

#include <vector>

namespace {

// Fully opaque, so premultiplied storage leaves it unchanged and pixels can be compared with it
// exactly.
const QRgb kRed = qRgba(255, 0, 0, 255);

// A 32 × 24 project whose one layer holds a 4 × 4 red block at (10, 8) on transparency.
PaintProject projectWithBlock()
{
    // The block covers x 10 to 13 and y 8 to 11. So (11, 9) lies inside it, while the corners (0,
    // 0) and (31, 23) start out transparent; the tests read these points to see where the block
    // went.
    PaintProject project = shellProject(QStringLiteral("Block"));
    QImage pixels(32, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be filled before the block is painted.
    pixels.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is encoded.
    QPainter(&pixels).fillRect(QRect(10, 8, 4, 4), QColor::fromRgba(kRed));
    project.layers.front().bitmapPNGData = PngCodec::encode(pixels);
    return project;
}

QImage pixelsOf(const PaintLayer& layer)
{
    // A layer without a bitmap and a bitmap that does not decode both give a null image.
    return layer.bitmapPNGData ? PngCodec::decode(*layer.bitmapPNGData).value_or(QImage()) : QImage();
}

}

class EditingDialogCommandsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        makeModel();
    }

    // Opens the project as the active one with the first step a new project has.
    void openWithHistory(const PaintProject& project)
    {
        open({project});
        // With this step steps() starts at 1, so a committed edit shows as 2, while a preview or a
        // cancelled dialog leaves it at 1.
        store().recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    }
    // Needs an active project, since activeIndex() must hold a value. The project is looked up on
    // each call, so a test that asks again after a command sees what the command did.
    const PaintProject& active() { return store().openProjects()[size_t(*store().activeIndex())]; }
    size_t steps() { return store().history(active().id).entries.size(); }
    // Needs at least one history entry, which openWithHistory sees to.
    QString lastStepTitle() { return store().history(active().id).entries.back().title; }

    // Runs a deferred command and lets the event loop carry it out.
    static void runDeferred(const std::function<void()>& command)
    {
        command();
        settle();
    }

    AppCommands& commands() { return windows().commands(); }
};

TEST_F(EditingDialogCommandsTest, ResizeRunsTheStoreCommandOfTheModeTheDialogEndedIn)
{
    // The dialog is asked for in the opened mode and ends in the answered one, as when the user
    // switches modes inside it. The command has to follow the answer: opened for the canvas and
    // answered as image, it reports "Resized image to 40 x 30".
    struct Case {
        ResizeDialogMode opened;
        ResizeDialogMode answered;
        QString status;
        QString stepTitle;
    };
    const Case cases[] = {
        {ResizeDialogMode::image, ResizeDialogMode::image, QStringLiteral("Resized image to 40 x 30"),
         QStringLiteral("Resize")},
        {ResizeDialogMode::canvas, ResizeDialogMode::canvas, QStringLiteral("Changed canvas to 40 x 30"),
         QStringLiteral("Canvas Size")},
        {ResizeDialogMode::canvas, ResizeDialogMode::image, QStringLiteral("Resized image to 40 x 30"),
         QStringLiteral("Resize")},
        {ResizeDialogMode::image, ResizeDialogMode::canvas, QStringLiteral("Changed canvas to 40 x 30"),
         QStringLiteral("Canvas Size")},
    };
    for (const Case& c : cases) {
        // Ten times the opened mode plus the answered one, which tells the four cases apart in a
        // failure message.
        SCOPED_TRACE(int(c.opened) * 10 + int(c.answered));
        // Each case gets a new project, so the 40 x 30 result of one is not the starting size of
        // the next.
        const PaintProject project = projectWithBlock();
        openWithHistory(project);
        // Differs from the topLeft in the answer, so the checks below can tell whether the
        // answered anchor was stored: a canvas resize takes it over, an image resize leaves bottom
        // in place.
        store().setLastCanvasResizeAnchor(CanvasAnchor::bottom);
        std::optional<ResizeDialogMode> askedMode;
        std::optional<CanvasAnchor> proposed;
        EditingDialogRequesters dialogs;
        dialogs.resize = [&](ResizeDialogMode mode, const PaintProject& shown, CanvasAnchor anchor, QWidget*) {
            askedMode = mode;
            proposed = anchor;
            EXPECT_EQ(shown.id, project.id);
            // Width 40, height 30, 150 dots per inch and the anchor. The size differs from the 32
            // x 24 of the block's picture, so an answer that was dropped would show.
            return std::optional<ResizeDialogResponse>({c.answered, {40, 30, 150, CanvasAnchor::topLeft}});
        };
        windows().setEditingDialogRequesters(dialogs);

        windows().showResizeDialog(c.opened);
        EXPECT_FALSE(askedMode) << "the dialog opens only after the current event";
        settle();
        EXPECT_EQ(askedMode, c.opened);
        EXPECT_EQ(proposed, CanvasAnchor::bottom);
        EXPECT_EQ(active().canvasWidth, 40);
        EXPECT_EQ(active().canvasHeight, 30);
        EXPECT_EQ(active().resolutionDPI, 150);
        EXPECT_EQ(store().statusMessage(), c.status);
        EXPECT_EQ(lastStepTitle(), c.stepTitle);
        const QImage pixels = pixelsOf(active().layers.front());
        if (c.answered == ResizeDialogMode::canvas) {
            EXPECT_EQ(store().lastCanvasResizeAnchor(), CanvasAnchor::topLeft);
            EXPECT_EQ(pixels.pixel(10, 8), kRed) << "the top-left anchor keeps the pixels in place";
        } else {
            EXPECT_EQ(store().lastCanvasResizeAnchor(), CanvasAnchor::bottom);
            // Scaling the width by 40 / 32 = 1.25 moves the block's left edge from 10 to 12.5,
            // between two pixels, so only the size is compared here.
            EXPECT_EQ(pixels.size(), QSize(40, 30));
        }
    }
}

TEST_F(EditingDialogCommandsTest, CancelledOrUnaskedDialogsChangeNothing)
{
    int asked = 0;
    EditingDialogRequesters dialogs;
    dialogs.resize = [&](ResizeDialogMode, const PaintProject&, CanvasAnchor, QWidget*) {
        ++asked;
        return std::optional<ResizeDialogResponse>();
    };
    dialogs.rotateZoom = [&](QWidget*) {
        ++asked;
        return std::optional<RotateZoomDialogResult>();
    };
    dialogs.layerProperties = [&](const PaintLayer&, QWidget*) {
        ++asked;
        return std::optional<LayerPropertiesDialogResult>();
    };
    dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)>) {
        ++asked;
        return std::optional<AlignObjectAction>();
    };
    dialogs.colorRemoval = [&](ColorValue, ColorValue, QWidget*, std::function<void(ColorRemovalSettings)>) {
        ++asked;
        return std::optional<ColorRemovalSettings>();
    };
    windows().setEditingDialogRequesters(dialogs);
    // Asks for all five dialogs and only then lets the event loop run, so the count is read after
    // the deferred work is done.
    const auto showAll = [&] {
        windows().showResizeDialog(ResizeDialogMode::image);
        windows().showRotateZoomDialog();
        windows().showLayerPropertiesDialog();
        windows().showAlignObjectDialog();
        windows().showColorRemovalDialog();
        settle();
    };

    showAll();
    EXPECT_EQ(asked, 0) << "no active project: no dialog";

    PaintProject noLayer = shellProject(QStringLiteral("Empty"));
    // A fresh id matches no layer, so the project has a layer but none of its layers is the
    // selected one.
    noLayer.selectedLayerID = QUuid::createUuid();
    openWithHistory(noLayer);
    windows().showLayerPropertiesDialog();
    settle();
    EXPECT_EQ(asked, 0) << "no selected layer: no layer properties";

    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    showAll();
    EXPECT_EQ(asked, 5);
    // After five empty answers the project still equals the one that was opened, and its history
    // holds only the step from openWithHistory.
    EXPECT_EQ(active(), project);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(EditingDialogCommandsTest, AlignPreviewsEachChoiceFromTheOriginalAndCommitsTheLast)
{
    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    std::vector<QRgb> topLeftWhilePreviewing;
    EditingDialogRequesters dialogs;
    dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)> preview) {
        preview(AlignObjectAction::bottomRight);
        // Aligned to the bottom right, the 4 x 4 block covers x 28 to 31 and y 20 to 23, so the
        // last pixel of the picture turns red.
        EXPECT_EQ(pixelsOf(active().layers.front()).pixel(31, 23), kRed);
        preview(AlignObjectAction::topLeft);
        const QImage pixels = pixelsOf(active().layers.front());
        EXPECT_EQ(pixels.pixel(0, 0), kRed);
        EXPECT_EQ(qAlpha(pixels.pixel(31, 23)), 0) << "the earlier preview did not stay";
        EXPECT_EQ(steps(), 1u) << "previews record nothing";
        return std::optional<AlignObjectAction>(AlignObjectAction::topLeft);
    };
    windows().setEditingDialogRequesters(dialogs);

    runDeferred([&] { windows().showAlignObjectDialog(); });
    // Two previews and one commit add a single step to the one the project was opened with.
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Align Object"));
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Top Left applied"));
    EXPECT_EQ(pixelsOf(active().layers.front()).pixel(0, 0), kRed);
    EXPECT_TRUE(store().canRepeatLastAction());
}

TEST_F(EditingDialogCommandsTest, CancellingAlignRestoresThePixelsAsTheyWere)
{
    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    EditingDialogRequesters dialogs;
    dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)> preview) {
        preview(AlignObjectAction::center);
        // Centred, the block would start at ((32 - 4) / 2, (24 - 4) / 2) = (14, 10) instead of
        // (10, 8). Checking that the layers did change keeps the equality after the cancel from
        // being met by a preview that did nothing.
        EXPECT_NE(active().layers, project.layers);
        return std::optional<AlignObjectAction>();
    };
    windows().setEditingDialogRequesters(dialogs);

    runDeferred([&] { windows().showAlignObjectDialog(); });
    EXPECT_EQ(active().layers, project.layers);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Align cancelled"));
}

TEST_F(EditingDialogCommandsTest, ColorRemovalCommitsExactlyTheReturnedSettings)
{
    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    // The two colours differ, so handing them to the dialog in the wrong order would fail the
    // checks on shownPrimary and shownSecondary.
    store().setPrimaryColor(ColorValue{0, 0, 1, 1});
    store().setSecondaryColor(ColorValue{0, 1, 0, 1});
    std::optional<ColorValue> shownPrimary;
    std::optional<ColorValue> shownSecondary;
    EditingDialogRequesters dialogs;
    dialogs.colorRemoval = [&](ColorValue primary, ColorValue secondary, QWidget*,
                               std::function<void(ColorRemovalSettings)> preview) {
        shownPrimary = primary;
        shownSecondary = secondary;
        // The point (11, 9) lies inside the red block, so the red preset clears it and the black
        // one leaves it alone.
        preview(ColorRemovalSettings{1, 0, ColorRemovalPreset::red});
        EXPECT_EQ(qAlpha(pixelsOf(active().layers.front()).pixel(11, 9)), 0) << "the red preview shows";
        preview(ColorRemovalSettings{1, 0, ColorRemovalPreset::black});
        EXPECT_EQ(pixelsOf(active().layers.front()).pixel(11, 9), kRed) << "each preview starts from the original";
        // The dialog ends with other settings than it previewed last.
        return std::optional<ColorRemovalSettings>(ColorRemovalSettings{2, 0, ColorRemovalPreset::red});
    };
    windows().setEditingDialogRequesters(dialogs);

    runDeferred([&] { windows().showColorRemovalDialog(); });
    EXPECT_EQ(shownPrimary, (ColorValue{0, 0, 1, 1}));
    EXPECT_EQ(shownSecondary, (ColorValue{0, 1, 0, 1}));
    // The last preview, for black, had left this pixel red, so it can be clear now only because
    // the returned settings were applied.
    EXPECT_EQ(qAlpha(pixelsOf(active().layers.front()).pixel(11, 9)), 0);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Color Removal"));
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Removed Red"));
}

TEST_F(EditingDialogCommandsTest, CancellingColorRemovalPutsTheOriginalBack)
{
    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    EditingDialogRequesters dialogs;
    dialogs.colorRemoval = [&](ColorValue, ColorValue, QWidget*, std::function<void(ColorRemovalSettings)> preview) {
        // The red preview clears the block, as in the test above, so equal layers afterwards mean
        // that the original pixels came back.
        preview(ColorRemovalSettings{1, 0, ColorRemovalPreset::red});
        return std::optional<ColorRemovalSettings>();
    };
    windows().setEditingDialogRequesters(dialogs);

    runDeferred([&] { windows().showColorRemovalDialog(); });
    EXPECT_EQ(active().layers, project.layers);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Color removal cancelled"));
}

TEST_F(EditingDialogCommandsTest, RotateZoomAndLayerPropertiesHandTheirResultsToTheStore)
{
    const PaintProject project = projectWithBlock();
    openWithHistory(project);
    std::optional<PaintLayer> shownLayer;
    EditingDialogRequesters dialogs;
    // No rotation and a zoom to twice the size, which keeps the expected pixels easy to work out.
    dialogs.rotateZoom = [](QWidget*) { return std::optional<RotateZoomDialogResult>({0, 200}); };
    dialogs.layerProperties = [&](const PaintLayer& layer, QWidget*) {
        shownLayer = layer;
        // In order the name, the opacity, whether the layer is visible and whether it is locked,
        // as the checks at the end read them back.
        return std::optional<LayerPropertiesDialogResult>({QStringLiteral("Renamed"), 0.25, false, true});
    };
    windows().setEditingDialogRequesters(dialogs);

    runDeferred([&] { windows().showRotateZoomDialog(); });
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Rotate / Zoom applied"));
    EXPECT_EQ(lastStepTitle(), QStringLiteral("Rotate / Zoom"));
    // Doubled about the canvas centre (16, 12), the block at 10 … 14 × 8 … 12 covers 4 … 12 × 4 … 12.
    const QImage zoomed = pixelsOf(active().layers.front());
    // Across, 16 + 2 × (10 - 16) = 4 and 16 + 2 × (14 - 16) = 12; down, 12 + 2 × (8 - 12) = 4 and
    // 12 + 2 × (12 - 12) = 12. The point (5, 5) lay outside the block before the zoom, and both
    // red points keep one pixel away from its new edges.
    EXPECT_EQ(zoomed.pixel(5, 5), kRed);
    EXPECT_EQ(zoomed.pixel(10, 10), kRed);
    EXPECT_EQ(qAlpha(zoomed.pixel(14, 14)), 0);

    runDeferred([&] { windows().showLayerPropertiesDialog(); });
    // Stops the test when the dialog was not asked for, since the next line reads the layer it was
    // given.
    ASSERT_TRUE(shownLayer);
    EXPECT_EQ(shownLayer->id, project.layers.front().id);
    const PaintLayer& layer = active().layers.front();
    EXPECT_EQ(layer.name, QStringLiteral("Renamed"));
    EXPECT_DOUBLE_EQ(layer.opacity, 0.25);
    EXPECT_FALSE(layer.isVisible);
    EXPECT_TRUE(layer.isLocked);
    EXPECT_EQ(store().statusMessage(), QStringLiteral("Layer properties updated"));
    // One step from opening the project, one from the rotate and zoom, and one from the layer
    // properties.
    EXPECT_EQ(steps(), 3u);
}

TEST_F(EditingDialogCommandsTest, TheMenuCommandsNeedAProjectAndTheirDialog)
{
    AppCommands& c = commands();
    const QAction* dialogActions[] = {c.resize, c.canvasSize, c.rotateZoom, c.layerProperties, c.alignObject};
    // The project is open before any requester is set, so the actions can be disabled here only
    // for want of their dialogs.
    openWithHistory(projectWithBlock());
    for (const QAction* action : dialogActions)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString() << ": no dialog installed";

    std::vector<ResizeDialogMode> resizeModes;
    int others = 0;
    EditingDialogRequesters dialogs;
    dialogs.resize = [&](ResizeDialogMode mode, const PaintProject&, CanvasAnchor, QWidget*) {
        resizeModes.push_back(mode);
        return std::optional<ResizeDialogResponse>();
    };
    dialogs.rotateZoom = [&](QWidget*) {
        ++others;
        return std::optional<RotateZoomDialogResult>();
    };
    dialogs.layerProperties = [&](const PaintLayer&, QWidget*) {
        ++others;
        return std::optional<LayerPropertiesDialogResult>();
    };
    dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)>) {
        ++others;
        return std::optional<AlignObjectAction>();
    };
    windows().setEditingDialogRequesters(dialogs);
    // The event loop has not run since the requesters were set, so the actions have to be updated
    // by that call itself.
    for (const QAction* action : dialogActions)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    c.resize->trigger();
    c.canvasSize->trigger();
    c.rotateZoom->trigger();
    c.layerProperties->trigger();
    c.alignObject->trigger();
    EXPECT_TRUE(resizeModes.empty()) << "menu commands open their dialogs after the menu has closed";
    settle();
    // Resize and canvas size share one requester and differ in the mode they pass, so the order of
    // the modes shows which action asked. The other three are only counted.
    EXPECT_EQ(resizeModes, (std::vector<ResizeDialogMode>{ResizeDialogMode::image, ResizeDialogMode::canvas}));
    EXPECT_EQ(others, 3);

    // The requesters are still installed, so this time the missing active project alone disables
    // the actions.
    store().setActiveProjectID(std::nullopt);
    for (const QAction* action : dialogActions)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString() << ": no project";
}

// A command asked on one project is carried out on that project, should another tab come forward
// before its dialog opens (a tab clicked before the deferred work ran) or while its dialog is up
// (a handed-over file opened meanwhile): the dialog is for the project it was asked on, its result
// lands there, and the other project is left as it was. The previewing dialogs hold their project
// as it is while they are up, so only the first applies to them.
TEST_F(EditingDialogCommandsTest, ACommandAskedOnOneProjectActsOnItWhateverTabComesForwardMeanwhile)
{
    enum class When { beforeItRuns, whileItsDialogIsUp };
    // The step is the title expected on the last history entry of the project the command was
    // asked on. The previews flag marks the commands that are tried only with the tab change
    // before they run.
    struct Case {
        const char* command;
        std::function<void(WindowCoordinator&)> ask;
        QString step;
        bool previews;
    };
    const Case cases[] = {
        {"Resize", [](WindowCoordinator& w) { w.showResizeDialog(ResizeDialogMode::image); }, QStringLiteral("Resize"),
         false},
        {"Rotate / Zoom", [](WindowCoordinator& w) { w.showRotateZoomDialog(); }, QStringLiteral("Rotate / Zoom"), false},
        {"Layer Properties", [](WindowCoordinator& w) { w.showLayerPropertiesDialog(); },
         QStringLiteral("Layer Properties"), false},
        {"Paste", [](WindowCoordinator& w) { w.pasteImageFromClipboard(); }, QStringLiteral("Paste"), false},
        {"Align Object", [](WindowCoordinator& w) { w.showAlignObjectDialog(); }, QStringLiteral("Align Object"), true},
        {"Color Removal", [](WindowCoordinator& w) { w.showColorRemovalDialog(); }, QStringLiteral("Color Removal"),
         true},
    };
    // The test keeps its own pointer to the object it hands to the fixture, so it can set the
    // answers and the alert callback anew for each run.
    const auto questions = std::make_shared<WatchedQuestions>();
    panels = questions;
    for (const Case& c : cases) {
        for (const When when : {When::beforeItRuns, When::whileItsDialogIsUp}) {
            // Four commands run both ways and the two previewing ones only once, which makes ten
            // runs.
            if (c.previews && when == When::whileItsDialogIsUp)
                continue;
            SCOPED_TRACE(std::string(c.command) + (when == When::beforeItRuns ? ", before it runs" : ", while it is up"));
            // Every run builds a new model, so the projects and histories of one run do not count
            // in the next.
            makeModel();
            const PaintProject asked = projectWithBlock();
            const PaintProject other = shellProject(QStringLiteral("Other"));
            open({other, asked});
            // Both projects start with one step, so a command that landed on the wrong one shows
            // as a second entry in the other project's history.
            store().recordHistory(other.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
            store().recordHistory(asked.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
            // In the editor window, where a paste goes into a project.
            installStandardWindowContent(windows());
            windows().showEditorWindow(asked.id);
            std::optional<QUuid> activeForTheDialog;
            // What the dialog sees, and what may come forward while it is up.
            const auto dialogUp = [&] {
                // The active project is noted before the switch below; read afterwards, it would
                // be the other project in the runs that change tabs while the dialog is up.
                activeForTheDialog = store().activeProjectID();
                if (when == When::whileItsDialogIsUp)
                    windows().selectProject(other.id);
            };
            EditingDialogRequesters dialogs;
            dialogs.resize = [&](ResizeDialogMode, const PaintProject& shown, CanvasAnchor, QWidget*) {
                dialogUp();
                EXPECT_EQ(shown.id, asked.id);
                return std::optional<ResizeDialogResponse>({ResizeDialogMode::image, {40, 30, 72, CanvasAnchor::center}});
            };
            dialogs.rotateZoom = [&](QWidget*) {
                dialogUp();
                return std::optional<RotateZoomDialogResult>({0, 200});
            };
            dialogs.layerProperties = [&](const PaintLayer& layer, QWidget*) {
                dialogUp();
                EXPECT_EQ(layer.id, asked.layers.front().id);
                return std::optional<LayerPropertiesDialogResult>({QStringLiteral("Renamed"), 0.5, true, false});
            };
            dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)> preview) {
                // Because of the skip above, this only notes the active project for the previewing
                // dialogs and does not change tabs under them.
                dialogUp();
                preview(AlignObjectAction::topLeft);
                return std::optional<AlignObjectAction>(AlignObjectAction::topLeft);
            };
            dialogs.colorRemoval = [&](ColorValue, ColorValue, QWidget*,
                                       std::function<void(ColorRemovalSettings)> preview) {
                dialogUp();
                preview(ColorRemovalSettings{1, 0, ColorRemovalPreset::red});
                return std::optional<ColorRemovalSettings>(ColorRemovalSettings{1, 0, ColorRemovalPreset::red});
            };
            windows().setEditingDialogRequesters(dialogs);
            // An image larger than the canvas: the paste asks where it goes, and keeps the canvas size.
            QImage clipboard(40, 30, QImage::Format_ARGB32_Premultiplied);
            clipboard.fill(Qt::blue);
            windows().setClipboardImageReader(
                [&] { return std::optional<PastedImage>({*PngCodec::encode(clipboard), 40, 30, std::nullopt, std::nullopt}); });
            questions->alertAnswers = {2};
            // Paste has no requester among the dialogs, so its question is the moment that counts
            // as its dialog being up.
            questions->onAlert = dialogUp;

            runInsideEventLoop([&] {
                c.ask(windows());
                // Still in the same pass as the command, before the event loop reaches the
                // deferred work, so the other tab is in front when the command is carried out.
                if (when == When::beforeItRuns)
                    windows().selectProject(other.id);
                // A failure here returns only from this lambda, so the checks after
                // runInsideEventLoop still run and report what they find.
                ASSERT_TRUE(waitUntil([&] { return activeForTheDialog.has_value(); })) << "no dialog";
                settle();
            });
            // The callback refers to locals of this run, which end with the loop body, while the
            // questions object lives on into the next run.
            questions->onAlert = {};
            EXPECT_EQ(activeForTheDialog, asked.id) << "the dialog came up over another project";
            EXPECT_EQ(store().history(asked.id).entries.back().title, c.step) << store().statusMessage().toStdString();
            EXPECT_EQ(store().history(other.id).entries.size(), 1u) << "the other project was changed";
            // Found by id, so the check does not depend on the order of the tabs. The project must
            // still be open before its index can be used.
            const std::optional<int> otherIndex = indexOfProject(store().openProjects(), other.id);
            ASSERT_TRUE(otherIndex);
            // The copy was made before the project was opened, so equality shows that the command
            // left it as it was.
            EXPECT_EQ(store().openProjects()[size_t(*otherIndex)], other);
        }
    }
}
