#include "ProjectStoreFilesTestSupport.h"

#include "models/pixels/PixelCache.h"
#include "support/LargeImageAllocation.h"

namespace {

using ProjectStoreClosingTest = StoreFilesTest;

constexpr int saveAnswer = 0;
constexpr int dontSaveAnswer = 1;
constexpr int cancelAnswer = 2;

TEST_F(ProjectStoreClosingTest, ABlankProjectIsNotAskedOnCloseButIsAskedAtQuit)
{
    const PaintProject blank = store.createUntitledProject(20, 20, 72);
    EXPECT_FALSE(store.hasUnsavedChanges(blank.id));
    EXPECT_TRUE(store.closeProjectRequestingSave(blank.id));
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_FALSE(store.activeProjectID());

    const PaintProject other = store.createUntitledProject(20, 20, 72);
    panels->alertAnswers.push_back(dontSaveAnswer);
    EXPECT_TRUE(store.shouldTerminateAfterHandlingUnsavedProjects());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "Save changes to \"Untitled 2\" before closing?");
    EXPECT_EQ(store.openProjects().size(), 1u);

    // Once edited, the blank project is marked and closing asks; Cancel keeps it open.
    addLayerToActive();
    EXPECT_TRUE(store.hasUnsavedChanges(other.id));
    panels->alertAnswers.push_back(cancelAnswer);
    EXPECT_FALSE(store.closeActiveProjectRequestingSave());
    EXPECT_EQ(store.statusMessage(), "Close cancelled");
    EXPECT_EQ(store.openProjects().size(), 1u);
    panels->alertAnswers.push_back(dontSaveAnswer);
    EXPECT_TRUE(store.closeActiveProjectRequestingSave());
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_TRUE(store.histories().empty());
}

TEST_F(ProjectStoreClosingTest, ClosingATabActivatesItsRightNeighbourElseTheNewLastTab)
{
    struct Case {
        int closed;
        int active;
        int expectedActive; // index in the list as it was, -1: none left
    };
    const Case cases[] = {{1, 1, 2}, {2, 2, 1}, {0, 2, 2}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "close " << c.closed << " with " << c.active << " active");
        ProjectStore tabs(false);
        std::vector<QUuid> ids;
        for (int i = 0; i < 3; ++i)
            ids.push_back(tabs.createUntitledProject(4, 4, 72).id);
        tabs.setActiveProjectID(ids[size_t(c.active)]);
        tabs.closeProject(ids[size_t(c.closed)]);
        ASSERT_EQ(tabs.openProjects().size(), 2u);
        EXPECT_EQ(tabs.activeProjectID(), ids[size_t(c.expectedActive)]);
        EXPECT_FALSE(tabs.histories().count(ids[size_t(c.closed)]));
    }

    ProjectStore single(false);
    const QUuid only = single.createUntitledProject(4, 4, 72).id;
    single.closeProject(QUuid::createUuid()); // not open: nothing happens
    EXPECT_EQ(single.openProjects().size(), 1u);
    single.closeProject(only);
    EXPECT_FALSE(single.activeProjectID());
}

TEST_F(ProjectStoreClosingTest, QuitStopsAtTheFirstCancelledSaveOrCancelledQuestion)
{
    const PastedImage image{*PngCodec::encode(checkerImage(4, 4)), 4, 4, std::nullopt, std::nullopt};
    const QUuid first = store.createProject(image, std::nullopt)->id;
    const QUuid second = store.createProject(image, std::nullopt)->id;

    // Save on the first, then its save panel is cancelled: the quit stops there.
    panels->alertAnswers.push_back(saveAnswer);
    EXPECT_FALSE(store.shouldTerminateAfterHandlingUnsavedProjects());
    EXPECT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(store.statusMessage(), "Save cancelled");
    EXPECT_EQ(store.activeProjectID(), first);
    EXPECT_EQ(store.openProjects().size(), 2u);

    // Cancel in the question.
    panels->alerts.clear();
    panels->alertAnswers.push_back(cancelAnswer);
    EXPECT_FALSE(store.shouldTerminateAfterHandlingUnsavedProjects());
    EXPECT_EQ(store.statusMessage(), "Quit cancelled");
    EXPECT_EQ(panels->alerts.size(), 1u);

    // Save the first as a package, do not save the second: the quit goes on, the first
    // stays saved and nothing is closed.
    panels->alerts.clear();
    panels->alertAnswers = {saveAnswer, dontSaveAnswer};
    panels->saveAnswers.push_back(SavePanelAnswer{url("first"), SaveFormat::project});
    EXPECT_TRUE(store.shouldTerminateAfterHandlingUnsavedProjects());
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(store.activeProjectID(), second);
    EXPECT_FALSE(store.hasUnsavedChanges(first));
    EXPECT_EQ(store.openProjects().size(), 2u);

    // Only the unsaved one is asked about next time.
    panels->alerts.clear();
    panels->alertAnswers.push_back(dontSaveAnswer);
    EXPECT_TRUE(store.shouldTerminateAfterHandlingUnsavedProjects());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "Save changes to \"Pasted Image 2\" before closing?");
}

TEST_F(ProjectStoreClosingTest, SaveInTheCloseQuestionWritesTheBoundFileOrStaysOpenOnFailure)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::optional<PaintProject> opened = store.openProject(writePackage("sub/Doc.sablecrest"));
    ASSERT_TRUE(opened);
    addLayerToActive();

    // The folder vanished and a file took its place: the save fails, the project stays
    // open, bound to its file, and nothing more is said.
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    writeFile("sub", "in the way");
    panels->alertAnswers.push_back(saveAnswer);
    EXPECT_FALSE(store.closeProjectRequestingSave(opened->id));
    EXPECT_TRUE(store.statusMessage().startsWith("Save failed: ")) << store.statusMessage().toStdString();
    EXPECT_EQ(store.openProjects().size(), 1u);
    EXPECT_EQ(active().fileURL, url("sub/Doc.sablecrest"));
    EXPECT_TRUE(store.hasUnsavedChanges(opened->id));

    // With the folder back, Save writes the bound package without a panel and closes.
    ASSERT_TRUE(QFile::remove(path("sub")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    panels->alertAnswers.push_back(saveAnswer);
    EXPECT_TRUE(store.closeProjectRequestingSave(opened->id));
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_TRUE(QFile::exists(path("sub/Doc.sablecrest/project.json")));
    EXPECT_TRUE(panels->saveRequests.empty());
}


// A layer whose PNG is made later counts as changed until its bytes are made. Closing and
// quitting, whose question matters now, ask only when its pixels differ from the file's, or
// cannot be had (memory running out).
TEST_F(ProjectStoreClosingTest, ClosingOrQuittingAsksWhenBytesStillToBeMadeHoldOtherPixels)
{
    using Make = std::function<std::vector<QByteArray>(const QByteArray& saved)>;
    struct Case {
        const char* name;
        Make make;
        bool asked;
    };
    const QByteArray other = PngCodec::encode(checkerImage(8, 6).mirrored())->bytes();
    const Case cases[] = {
        {"the file's bytes", [](const QByteArray& saved) { return std::vector<QByteArray>{saved}; }, false},
        {"other bytes", [&other](const QByteArray&) { return std::vector<QByteArray>{other}; }, true},
        {"bytes that cannot be made", [](const QByteArray&) -> std::vector<QByteArray> { throw std::bad_alloc(); },
         true},
    };
    int files = 0;
    for (const bool quitting : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (quitting ? ", quitting" : ", closing"));
            const std::optional<PaintProject> opened
                = store.openProject(writePackage(QStringLiteral("Doc%1.sablecrest").arg(++files)));
            ASSERT_TRUE(opened);
            PaintProject project = active();
            const QByteArray saved = project.layers.front().bitmapPNGData->bytes();
            const PngData later = PngData::later([make = c.make, saved] { return make(saved); });
            project.layers.front().bitmapPNGData = later;
            project.lastModified = project.lastModified.addSecs(5);
            store.setOpenProject(*store.activeIndex(), project);
            store.recordHistory(project.id, QStringLiteral("Move"), QStringLiteral("move.3d"));
            ASSERT_FALSE(later.isMade());

            panels->alerts.clear();
            panels->alertAnswers = {dontSaveAnswer};
            EXPECT_TRUE(quitting ? store.shouldTerminateAfterHandlingUnsavedProjects()
                                 : store.closeProjectRequestingSave(opened->id));
            EXPECT_EQ(panels->alerts.size(), c.asked ? 1u : 0u);
            store.closeProject(opened->id);
        }
    }
}

// Closing or quitting right after a large edit, whose bytes are still being compressed, asks at
// once: whether the project differs from its file is found from the edit's pixels, and nothing
// makes the bytes. Commands that come round to the file's pixels are the file's project again,
// and an invert put back by another is the very value opened: nothing is asked.
TEST_F(ProjectStoreClosingTest, ClosingOrQuittingRightAfterALargeEditDoesNotMakeItsBytes)
{
    writePNG("photo.png", checkerImage(1200, 900)); // compressed later when inverted or flipped
    const auto invert = [](ProjectStore& s) { s.invertActiveImage(); };
    const auto flipAcross = [](ProjectStore& s) { s.flipSelectedLayer(true); };
    const auto flipDown = [](ProjectStore& s) { s.flipSelectedLayer(false); };
    const struct {
        const char* name;
        std::vector<std::function<void(ProjectStore&)>> edits;
        bool asked;
        bool openedValue; // the layer holds the value opened again
    } cases[] = {
        {"an invert", {invert}, true, false},
        {"two inverts", {invert, invert}, false, true},
        // Round to the file's pixels in six values, the opened one no longer among the few recent
        // ones when the last lands.
        {"six commands round", {invert, flipAcross, flipDown, invert, flipAcross, flipDown}, false, false},
    };
    for (const bool quitting : {false, true}) {
        for (const auto& edits : cases) {
            SCOPED_TRACE(std::string(edits.name) + (quitting ? ", quitting" : ", closing"));
            const std::optional<PaintProject> photo = store.createProject(url("photo.png"));
            ASSERT_TRUE(photo);
            // The photo's pasted pixels dropped onto its layer, and nothing selected: the flips act
            // on the layer.
            store.dropSelection();
            store.dropSelection();
            ASSERT_FALSE(active().isCanvasSelected);
            const PngData opened = *active().layers.front().bitmapPNGData;
            store.pixels().holdBackground(true);
            for (const auto& edit : edits.edits)
                edit(store);
            const PngData edited = *active().layers.front().bitmapPNGData;
            ASSERT_EQ(edited.sharesBufferWith(opened), edits.openedValue);
            if (!edits.openedValue) {
                ASSERT_FALSE(edited.isMade());
            }

            panels->alerts.clear();
            panels->alertAnswers = {dontSaveAnswer};
            EXPECT_TRUE(quitting ? store.shouldTerminateAfterHandlingUnsavedProjects()
                                 : store.closeProjectRequestingSave(photo->id));
            EXPECT_EQ(panels->alerts.size(), edits.asked ? 1u : 0u);
            if (!edits.openedValue) {
                EXPECT_FALSE(edited.isMade()) << "decided without the bytes";
            }
            store.closeProject(photo->id);
            store.pixels().holdBackground(false);
        }
    }
}

// Closing a project leaves the others' pixels alone; with the last one closed, the pixel cache
// holds nothing of the projects it kept pixels for, and the memory kept for a next edit goes.
TEST_F(ProjectStoreClosingTest, ClosingTheLastProjectLetsGoOfItsPixels)
{
    writePNG("photo.png", checkerImage(1200, 900)); // decoded, above the size whose memory is kept
    writePNG("other.png", checkerImage(1100, 900));
    const std::optional<PaintProject> photo = store.createProject(url("photo.png"));
    ASSERT_TRUE(photo);
    store.invertActiveImage();
    const std::optional<PaintProject> other = store.createProject(url("other.png"));
    ASSERT_TRUE(other);
    PixelCache& pixels = store.pixels();
    const PngData otherPng = *active().layers.front().bitmapPNGData;
    ASSERT_TRUE(pixels.reduced(otherPng, 2));
    ASSERT_TRUE(pixels.holdsDecoded(otherPng));

    EXPECT_TRUE(store.closeProjectRequestingSave(other->id));
    pixels.waitForBackground();
    EXPECT_GT(pixels.decodedCount(), 0) << "the photo's layer stays decoded while its project is open";

    panels->alertAnswers.push_back(dontSaveAnswer);
    EXPECT_TRUE(store.closeProjectRequestingSave(photo->id));
    ASSERT_TRUE(store.openProjects().empty());
    pixels.waitForBackground();
    EXPECT_EQ(pixels.decodedCount(), 0);
    EXPECT_EQ(pixels.reducedCount(), 0);
    EXPECT_EQ(LargeImageAllocation::keptBytes(), 0u);
}

}
