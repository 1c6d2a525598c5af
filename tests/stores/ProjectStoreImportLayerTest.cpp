/*
 * Exercises bringing picture files into the store, either as a new layer of the active project or
 * as a project of their own. Scripted answers stand in for the user: a test queues file choices in
 * openAnswers, or sets the function behind the vector size question, and only then calls the
 * store. The results are read from the active project, its history and the status message.
 */
#include "ProjectStoreFilesTestSupport.h"

namespace {

using ProjectStoreImportLayerTest = StoreFilesTest;

TEST_F(ProjectStoreImportLayerTest, AnImageFileBecomesATopLayerCutToTheCanvas)
{
    const QImage logo = checkerImage(80, 60);
    writePNG("logo.png", logo);
    const PaintProject project = store.createUntitledProject(50, 50, 72);

    panels->openAnswers.push_back(url("logo.png"));
    store.importLayerFromFile();
    ASSERT_EQ(panels->openRequests.size(), 1u);
    EXPECT_EQ(panels->openRequests[0].title, "Import Layer From File");

    const PaintProject& imported = active();
    // The untitled project starts with one layer, so the import makes two and back() is the top
    // one.
    ASSERT_EQ(imported.layers.size(), 2u);
    const PaintLayer& top = imported.layers.back();
    EXPECT_EQ(top.name, "logo");
    EXPECT_TRUE(top.isVisible);
    EXPECT_FALSE(top.isLocked);
    EXPECT_EQ(top.opacity, 1);
    EXPECT_EQ(imported.selectedLayerID, top.id);
    EXPECT_EQ(imported.canvasWidth, 50);
    ASSERT_TRUE(top.bitmapPNGData);
    const std::optional<QImage> pixels = PngCodec::decode(*top.bitmapPNGData);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), QSize(50, 50));
    // Comparing equal coordinates in both pictures shows that the 80 by 60 source is cut at the
    // right and bottom, not scaled down or centred.
    for (const QPoint p : {QPoint(0, 0), QPoint(49, 49), QPoint(13, 37)})
        EXPECT_EQ(pixels->pixel(p), logo.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(store.statusMessage(), "Imported logo.png");
    EXPECT_EQ(store.history(project.id).entries.back().title, "Import Layer");
    EXPECT_EQ(store.history(project.id).entries.back().symbolName, "square.and.arrow.down");

    // A smaller image sits in the top-left corner over transparency.
    writePNG("dot.png", checkerImage(3, 3));
    panels->openAnswers.push_back(url("dot.png"));
    store.importLayerFromFile();
    const std::optional<QImage> dot = PngCodec::decode(*active().layers.back().bitmapPNGData);
    ASSERT_TRUE(dot);
    // The 3 by 3 image covers coordinates 0 to 2, so (2,2) is its last pixel and (3,3) the first
    // one beyond it.
    EXPECT_EQ(qAlpha(dot->pixel(2, 2)), 255);
    EXPECT_EQ(qAlpha(dot->pixel(3, 3)), 0);
}

TEST_F(ProjectStoreImportLayerTest, CancelledOrUnreadableImportsChangeNothing)
{
    writeFile("noise.png", "not an image");
    writeFile("shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30'/></svg>");
    store.createUntitledProject(50, 50, 72);
    // Both snapshots are copies, since a reference would follow the store and compare equal
    // whatever the imports did.
    const PaintProject before = active();
    const auto history = store.histories();
    store.setStatusMessage("Before");

    panels->svgSizeAnswer = [](const SVGSizeDialogState&) { return std::optional<SVGImportSizeResult>(); };
    // One answer for each call: a cancelled file dialog, bytes that don't decode, a file that was
    // never written, and a drawing whose size question is cancelled.
    panels->openAnswers = {std::nullopt, url("noise.png"), url("missing.png"), url("shape.svg")};
    for (int i = 0; i < 4; ++i)
        store.importLayerFromFile();
    EXPECT_EQ(panels->openRequests.size(), 4u);
    EXPECT_EQ(active(), before);
    EXPECT_EQ(store.histories(), history);
    EXPECT_EQ(store.statusMessage(), "Before");

    // The same vector file at the size the dialog answers.
    panels->svgSizeAnswer = [](const SVGSizeDialogState&) { return std::optional<SVGImportSizeResult>({20, 15}); };
    panels->openAnswers.push_back(url("shape.svg"));
    store.importLayerFromFile();
    ASSERT_EQ(active().layers.size(), 2u);
    EXPECT_EQ(active().layers.back().name, "shape");
    const std::optional<QImage> pixels = PngCodec::decode(*active().layers.back().bitmapPNGData);
    ASSERT_TRUE(pixels);
    // The rectangle fills the whole drawing, so at 20 by 15 its last pixel is (19,14). At the
    // drawing's own 40 by 30, (21,16) would be opaque too.
    EXPECT_EQ(qAlpha(pixels->pixel(19, 14)), 255);
    EXPECT_EQ(qAlpha(pixels->pixel(21, 16)), 0);
}

TEST_F(ProjectStoreImportLayerTest, WithoutAnActiveProjectNothingIsAsked)
{
    store.importLayerFromFile();
    EXPECT_TRUE(panels->openRequests.empty());
}

TEST_F(ProjectStoreImportLayerTest, AVectorFileOpensAtTheChosenSizeOrNotAtAll)
{
    writeFile("icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30'/></svg>");
    const int pasted = store.pastedProjectCount();
    panels->svgSizeAnswer = [](const SVGSizeDialogState&) { return std::optional<SVGImportSizeResult>(); };
    EXPECT_FALSE(store.createProject(url("icon.svg")));
    // Cancelling the size question is reported like an unreadable image here, whereas a cancelled
    // layer import leaves the message untouched.
    EXPECT_EQ(store.statusMessage(), "Open failed: image could not be read");
    EXPECT_EQ(store.pastedProjectCount(), pasted);
    EXPECT_TRUE(store.openProjects().empty());

    panels->svgSizeAnswer = [](const SVGSizeDialogState&) { return std::optional<SVGImportSizeResult>({80, 60}); };
    const std::optional<PaintProject> project = store.createProject(url("icon.svg"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->title, "icon");
    // The canvas takes the answered size, twice the 40 by 30 written in the file.
    EXPECT_EQ(project->canvasWidth, 80);
    EXPECT_EQ(project->canvasHeight, 60);
    EXPECT_FALSE(store.hasUnsavedChanges(project->id));
}

}
