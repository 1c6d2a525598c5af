/*
 * Drives a project store through creating, opening, editing, undoing and saving real files in a
 * temporary folder, and checks what each command leaves behind. The fixture supplies the store,
 * scripted panel and alert answers, and a list of the analytics events sent. A test queues its
 * answers before the command that asks for them, then compares status line, file binding, unsaved
 * state, history, recent projects, events and the bytes on disk. Two helpers forge a PNG whose
 * header claims another size, for the files that must be refused. Failing commands are held to a
 * stricter rule: apart from the status line, what was there before must still be there.
 */
#include "ProjectStoreFilesTestSupport.h"

#include "models/codecs/JsonCodec.h"
#include "models/CanvasLimits.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/PixelCache.h"
#include "support/MemoryShortage.h"
#include "raster/LayerRasterService.h"

#include "services/io/PackageTestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace {

using ProjectStoreFilesTest = StoreFilesTest;

QString eventFormat(const std::pair<AppAnalyticsEvent, AnalyticsData>& event) { return event.second.value("format"); }

TEST_F(ProjectStoreFilesTest, NewBlankProjectRoundsItsSizesAndStartsOneHistoryEntry)
{
    // 0.3 would round to 0 and is raised to 1, while 2.5 becomes 3 and 72.5 becomes 73, halves
    // going up.
    const PaintProject project = store.createUntitledProject(0.3, 2.5, 72.5);
    EXPECT_EQ(project.canvasWidth, 1);
    EXPECT_EQ(project.canvasHeight, 3);
    EXPECT_EQ(project.resolutionDPI, 73);
    EXPECT_EQ(project.title, "Untitled");
    EXPECT_FALSE(project.fileURL);
    ASSERT_EQ(project.layers.size(), 1u);
    EXPECT_EQ(project.layers[0].name, "Background");
    EXPECT_EQ(project.selectedLayerID, project.layers[0].id);
    ASSERT_TRUE(project.layers[0].bitmapPNGData);
    const std::optional<QImage> pixels = PngCodec::decode(*project.layers[0].bitmapPNGData);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->size(), QSize(1, 3));
    // Row 2 is the last of the three, so the white background is seen to reach the bottom edge.
    EXPECT_EQ(pixels->pixel(0, 2), qRgb(255, 255, 255));

    EXPECT_EQ(store.activeProjectID(), project.id);
    EXPECT_EQ(store.statusMessage(), "Created Untitled");
    ASSERT_EQ(store.history(project.id).entries.size(), 1u);
    EXPECT_EQ(store.history(project.id).entries[0].title, "New Project");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, AppAnalyticsEvent::projectCreated);
    EXPECT_EQ(events[0].second.value("source"), "blank");

    EXPECT_EQ(store.createUntitledProject(10, 10, 72).title, "Untitled 2");
    // Numbers no canvas can have are brought into range instead of refused: the NaN width becomes
    // 1, the height of 1e12 is held to maxSide at most, and the resolution of -5 becomes 1.
    const PaintProject odd = store.createUntitledProject(std::nan(""), 1e12, -5);
    EXPECT_EQ(odd.canvasWidth, 1);
    EXPECT_LE(odd.canvasHeight, CanvasLimits::maxSide);
    EXPECT_EQ(odd.resolutionDPI, 1);
}

TEST_F(ProjectStoreFilesTest, ImageFileOpensTitledAfterItAndCountsAsSaved)
{
    // The upper-case extension must be dropped from the title and kept in the status line, and the
    // event still reports "png" in lower case.
    writePNG("photo.PNG", checkerImage(12, 7));
    const std::optional<PaintProject> project = store.createProject(url("photo.PNG"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->title, "photo");
    EXPECT_EQ(project->fileURL, url("photo.PNG"));
    EXPECT_EQ(project->canvasWidth, 12);
    EXPECT_EQ(project->canvasHeight, 7);
    EXPECT_FALSE(store.hasUnsavedChanges(project->id));
    EXPECT_EQ(store.statusMessage(), "Opened photo.PNG");
    // An opened image enters the history as a paste, and its pixels come in selected, with the
    // tool for moving them chosen.
    EXPECT_EQ(store.history(project->id).entries.back().title, "Paste");
    EXPECT_EQ(store.selectedTool(), PaintTool::moveSelectedPixels);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().first, AppAnalyticsEvent::projectOpened);
    EXPECT_EQ(eventFormat(events.back()), "png");
    EXPECT_EQ(events.back().second.value("kind"), "image");
    // Opening an image adds nothing to the recent projects, unlike opening a package.
    EXPECT_TRUE(store.recents().empty());

    // Any format Qt reads, named by an extension the events do not know.
    ASSERT_TRUE(checkerImage(5, 4).save(path("picture.jpe"), "JPEG"));
    const std::optional<PaintProject> jpeg = store.createProject(url("picture.jpe"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->canvasWidth, 5);
    EXPECT_EQ(eventFormat(events.back()), "other");

    // A name of blanks keeps the numbered pasted title.
    writePNG("   .png", checkerImage(2, 2));
    // With the extension gone, only blanks are left to name it. The two images opened before count
    // as pasted projects 1 and 2, so this one is number 3.
    const std::optional<PaintProject> blank = store.createProject(url("   .png"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->title, "Pasted Image 3");
}

// A photo opens with its whole canvas selected. A flip from there mirrors every pixel, marks the
// tab unsaved, and Save writes the mirrored photo over the file.
TEST_F(ProjectStoreFilesTest, AFlipOfAPhotoAsItOpensIsWhatSaveWrites)
{
    const QImage original = checkerImage(64, 48);
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "Flip Horizontal" : "Flip Vertical");
        // The save at the end of the first round overwrites the photo with its mirror image, so
        // each round writes the original again.
        writePNG("Photo.png", original);
        const std::optional<PaintProject> opened = store.createProject(url("Photo.png"));
        ASSERT_TRUE(opened);
        ASSERT_EQ(active().pixelSelection, (PixelSelection{0, 0, 64, 48, std::nullopt}));
        ASSERT_TRUE(active().isCanvasSelected);

        store.flipSelectedLayer(horizontal);
        EXPECT_EQ(store.statusMessage(), horizontal ? "Flip Horizontal applied" : "Flip Vertical applied");
        EXPECT_TRUE(store.hasUnsavedChanges(opened->id));
        store.saveActiveProject();
        EXPECT_EQ(store.statusMessage(), "Saved Photo.png");

        const QImage saved(path("Photo.png"));
        ASSERT_EQ(saved.size(), original.size());
        // Both sides are brought to one pixel format, because a loaded file may come in another
        // one than the image it was made from. The second argument of mirrored is the vertical
        // flip, so exactly one direction is mirrored in each round.
        EXPECT_TRUE(saved.convertToFormat(QImage::Format_ARGB32)
                    == original.mirrored(horizontal, !horizontal).convertToFormat(QImage::Format_ARGB32))
            << "the saved file holds the mirrored photo";
        // The next round uses the same path, so the tab must go or the file would still be open
        // from this one.
        store.closeProject(opened->id);
    }
}

// The CRC of a PNG chunk over its type and data.
quint32 chunkCRC(const QByteArray& bytes)
{
    // A PNG's CRC starts from all ones and is inverted at the end. Bits leave at the low end, so
    // the polynomial is used in its reflected form.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // char may be signed: without the cast, a byte of 0x80 or more would be extended with ones
        // and spoil the upper 24 bits.
        crc ^= quint8(c);
        // Subtracting the low bit from 0 gives all ones when it is set and 0 when it is not, so
        // the polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header then declares another size (its CRC fixed up).
QByteArray pngDeclaring(const QByteArray& png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    // After the 8-byte signature come the header chunk's length at 8 and type at 12, then the
    // width at 16 and the height at 20, high byte first. A width of 100000 is 0x000186A0 and is
    // written as 00 01 86 A0. The input must therefore hold a whole header chunk.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char((width >> (24 - 8 * i)) & 0xFF);
        bytes[20 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    // The CRC covers the 4 bytes of the type and the 13 of the header data, 17 from offset 12, and
    // is stored right after them at 29. Left as it was, a decoder could refuse the file for its
    // checksum and never look at the size.
    const quint32 crc = chunkCRC(bytes.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

TEST_F(ProjectStoreFilesTest, BadFilesFailWithAReasonAndChangeNothing)
{
    const QByteArray png = PngCodec::encode(checkerImage(64, 64))->bytes();
    writeFile("noise.png", QByteArray("this is not an image at all"));
    writeFile("truncated.png", png.left(png.size() / 2));
    writeFile("huge.png", pngDeclaring(png, 100000, 100000));
    writeFile("gigantic.bmp", [] {
        // A BMP header declaring 60000 × 60000 pixels with no pixel data.
        QImage small(2, 2, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "BMP");
        // In a BMP the width and height are 4-byte integers at offsets 18 and 22, low byte first,
        // so copying them from memory suits a little-endian machine.
        const qint32 side = 60000;
        memcpy(bytes.data() + 18, &side, 4);
        memcpy(bytes.data() + 22, &side, 4);
        return bytes;
    }());
    writeFile("billion.svg", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='1000000000' height='1000000000'>"
                                        "<rect width='10' height='10'/></svg>"));
    writeFile("garbage.svg", QByteArray("this is no markup <at all"));
    writeFile("broken.json", QByteArray("{\"id\": "));
    // The folder has a package's name but no project.json, and the reason given must name that
    // file.
    QDir(dir.path()).mkdir("empty.sablecrest");
    const QUrl badPixels = writePackage("badpixels.sablecrest");
    {
        QFile json(badPixels.toLocalFile() + "/project.json");
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        QByteArray text = json.readAll();
        // The file is opened again below for writing, which QFile refuses while it is still open.
        json.close();
        const PaintProject decoded = *JsonCodec::decodeProject(text);
        PaintProject damaged = decoded;
        damaged.layers[0].bitmapPNGData = PngData(QByteArray("not a png"));
        // The damaged project is shorter than the sound one; without truncating, the end of the
        // old text could remain behind it.
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(*JsonCodec::encodeProject(damaged));
    }
    // A sound header over damaged image data: only a full decode finds it.
    const QUrl damagedPixels = writePackage("damagedpixels.sablecrest");
    {
        QFile json(damagedPixels.toLocalFile() + "/project.json");
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        PaintProject damaged = *JsonCodec::decodeProject(json.readAll());
        json.close();
        QByteArray png = damaged.layers[0].bitmapPNGData->bytes();
        // The chunk type takes 4 bytes and the compressed stream starts with a 2-byte header, so
        // offset 8 from here lies in the compressed data itself. The chunk's length and the image
        // header stay as they were.
        const qsizetype idat = png.indexOf("IDAT");
        ASSERT_GT(idat, 0);
        png[idat + 8] = char(png.at(idat + 8) ^ 0x5a);
        // This makes sure the case tests what it should: if the size could no longer be read, a
        // look at the header would be enough to refuse the file.
        ASSERT_TRUE(PngCodec::imageSize(png));
        damaged.layers[0].bitmapPNGData = PngData(png);
        // Another name than "Background" lets the message show that it names the damaged layer.
        damaged.layers[0].name = QStringLiteral("Ink");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(*JsonCodec::encodeProject(damaged));
    }

    // An open project gives a failing command something to disturb: its tab, its history and the
    // pasted count are compared after each file.
    store.createUntitledProject(4, 4, 72);
    const std::vector<PaintProject> before = store.openProjects();
    const auto history = store.histories();
    const int pasted = store.pastedProjectCount();

    struct Case {
        const char* file;
        // True opens the file with openProject, false with createProject, which takes images.
        bool asProject;
        const char* reasonContains;
    };
    const Case cases[] = {
        {"noise.png", false, "image could not be read"},
        {"truncated.png", false, "image could not be read"},
        {"huge.png", false, "too large"},
        {"gigantic.bmp", false, ""}, // refused by its header, whichever check comes first
        {"billion.svg", false, ""},
        {"missing.png", false, "image could not be read"},
        {"missing.svg", false, "image could not be read"},
        {"garbage.svg", false, "image could not be read"},
        {"broken.json", true, ""},
        {"empty.sablecrest", true, "project.json"},
        {"badpixels.sablecrest", true, "Background"},
        {"damagedpixels.sablecrest", true, "“Ink”"},
        {"missing.sablecrest", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<PaintProject> opened = c.asProject ? store.openProject(url(c.file)) : store.createProject(url(c.file));
        EXPECT_FALSE(opened);
        EXPECT_TRUE(store.statusMessage().startsWith("Open failed: ")) << store.statusMessage().toStdString();
        // An empty expected text is contained in every message, so for those rows this length
        // check is what demands a reason.
        EXPECT_GT(store.statusMessage().size(), QString("Open failed: ").size());
        EXPECT_TRUE(store.statusMessage().contains(c.reasonContains)) << store.statusMessage().toStdString();
        // Images that cannot be loaded all read alike, whatever the system or the decoder said.
        if (QLatin1String(c.reasonContains) == QLatin1String("image could not be read")) {
            EXPECT_EQ(store.statusMessage(), "Open failed: image could not be read");
        }
        EXPECT_EQ(store.openProjects(), before);
        EXPECT_EQ(store.histories(), history);
        EXPECT_EQ(store.pastedProjectCount(), pasted);
        EXPECT_TRUE(store.recents().empty());
    }
}

TEST_F(ProjectStoreFilesTest, PackagesOpenInAnyLetterCaseAndPlainJSONFilesToo)
{
    writePackage("Poster.SABLECREST");
    panels->openAnswers.push_back(url("Poster.SABLECREST"));
    const std::optional<PaintProject> poster = store.openProjectFromPanel();
    ASSERT_TRUE(poster);
    EXPECT_EQ(store.statusMessage(), "Opened Poster");
    // The tab goes by the package's file name, without the extension in whichever case it is
    // written.
    EXPECT_EQ(store.projectTitle(poster->id), "Poster");
    EXPECT_FALSE(store.hasUnsavedChanges(poster->id));
    EXPECT_EQ(store.history(poster->id).entries.back().title, "Open Project");
    EXPECT_EQ(store.recents().front().title, "Poster");
    EXPECT_EQ(events.back().first, AppAnalyticsEvent::projectOpened);
    EXPECT_EQ(eventFormat(events.back()), "sablecrest");

    // A package's project.json opens on its own as well, under a name and extension that say
    // nothing of its content.
    ASSERT_TRUE(QFile::copy(path("Poster.SABLECREST/project.json"), path("plain.txt")));
    const std::optional<PaintProject> plain = store.openProject(url("plain.txt"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(store.statusMessage(), "Opened plain");

    // A cancelled panel changes nothing, the status line included.
    const QString status = store.statusMessage();
    EXPECT_FALSE(store.openProjectFromPanel());
    EXPECT_EQ(store.statusMessage(), status);
}

TEST_F(ProjectStoreFilesTest, OpeningAnOpenPackageAgainNeverMakesTwoTabsWithOneID)
{
    const QUrl package = writePackage("Same.sablecrest");
    const std::optional<PaintProject> first = store.openProject(package);
    ASSERT_TRUE(first);
    store.createUntitledProject(4, 4, 72);

    // The same package, by the same URL and by another spelling of its path: one tab,
    // refreshed in place and made active.
    ASSERT_TRUE(store.openProject(package));
    // The "/./" and the trailing slash make this a different string for the same folder, so a
    // plain comparison of URLs would open a second tab.
    ASSERT_TRUE(store.openProject(QUrl::fromLocalFile(dir.path() + "/./Same.sablecrest/")));
    ASSERT_EQ(store.openProjects().size(), 2u);
    // The refreshed project keeps its place at index 0 and its id, although the untitled project
    // was added after it.
    EXPECT_EQ(store.openProjects()[0].id, first->id);
    EXPECT_EQ(store.activeProjectID(), first->id);

    // A copy of the package elsewhere carries the same id in its file: it opens as a
    // project of its own.
    QProcess copy;
    // A package is a folder, and QFile::copy copies single files only, so the copy is left to the
    // system's cp with -r.
    copy.start("cp", {"-r", package.toLocalFile(), path("Copy.sablecrest")});
    ASSERT_TRUE(copy.waitForFinished());
    const std::optional<PaintProject> copied = store.openProject(url("Copy.sablecrest"));
    ASSERT_TRUE(copied);
    ASSERT_EQ(store.openProjects().size(), 3u);
    std::set<QUuid> ids;
    for (const PaintProject& p : store.openProjects())
        ids.insert(p.id);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_NE(copied->id, first->id);

    // Closing the copy leaves the original with its history and saved state.
    store.closeProject(copied->id);
    // Histories are looked up by project id. Had the copy kept the id from its file, closing it
    // would have taken the original's history along.
    EXPECT_FALSE(store.history(first->id).entries.empty());
    EXPECT_FALSE(store.hasUnsavedChanges(first->id));
}

// Whatever kind of file a project was opened from, undoing back to the step that opened it
// gives the project as it was opened: saved, named after its file and bound to it. So closing
// asks nothing, and a package saved from it carries the file's name as its title.
TEST_F(ProjectStoreFilesTest, UndoingTheOnlyEditBringsTheSavedStateBack)
{
    writePNG("photo.png", checkerImage(8, 6));
    ASSERT_TRUE(checkerImage(8, 6).save(path("snapshot.jpg"), "JPEG"));
    struct Case {
        const char* file;
        // Called inside the loop, so each file is opened only when its turn comes and is then the
        // active project.
        std::function<std::optional<PaintProject>()> open;
        // A package brings its title along in its data, "Sketch" in a file named Edit, while an
        // image has only its file name to be called after.
        const char* title;
        const char* firstStep;
    };
    const Case cases[] = {
        {"Edit.sablecrest", [this] { return store.openProject(writePackage("Edit.sablecrest")); }, "Sketch", "Open Project"},
        {"photo.png", [this] { return store.createProject(url("photo.png")); }, "photo", "Paste"},
        {"snapshot.jpg", [this] { return store.createProject(url("snapshot.jpg")); }, "snapshot", "Paste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<PaintProject> opened = c.open();
        ASSERT_TRUE(opened);
        EXPECT_FALSE(store.hasUnsavedChanges(opened->id));

        PaintProject project = active();
        ASSERT_TRUE(LayerRasterService::solidColorPNGData(store.pixels(), 8, 6, Qt::red));
        project.layers[0].bitmapPNGData = LayerRasterService::solidColorPNGData(store.pixels(), 8, 6, Qt::red);
        // The later modification time makes the edit look like a real one. The time alone does not
        // count as a change, as the end of the loop checks.
        project.lastModified = project.lastModified.addSecs(5);
        store.setOpenProject(*store.activeIndex(), project);
        store.recordHistory(project.id, "Brush", "paintbrush");
        EXPECT_TRUE(store.hasUnsavedChanges(opened->id));

        store.undo(opened->id);
        // Index 0 is the step that opened the file, so the undo has gone back as far as the
        // history reaches.
        ASSERT_EQ(store.history(opened->id).selectedIndex, 0);
        EXPECT_EQ(store.history(opened->id).entries.front().title, c.firstStep);
        EXPECT_FALSE(store.hasUnsavedChanges(opened->id));
        EXPECT_EQ(active().title.toStdString(), c.title);
        EXPECT_EQ(active().fileURL, url(c.file));

        // Only a new modification time is no change.
        project = active();
        project.lastModified = project.lastModified.addSecs(60);
        store.setOpenProject(*store.activeIndex(), project);
        EXPECT_FALSE(store.hasUnsavedChanges(opened->id));

        // The package is named after the title, so the first row saves to Sketch.sablecrest and
        // leaves Edit.sablecrest alone.
        panels->saveAnswers = {SavePanelAnswer{url(QStringLiteral("%1.sablecrest").arg(c.title)), SaveFormat::project}};
        store.saveActiveProjectAs();
        Result<QByteArray> written = ProjectFileService::readProjectData(url(QStringLiteral("%1.sablecrest").arg(c.title)));
        ASSERT_TRUE(written) << store.statusMessage().toStdString();
        // The bytes are moved out of the result, so written must not be read after this line.
        const Result<PaintProject> saved = JsonCodec::decodeProject(std::move(written).value());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title.toStdString(), c.title);
    }
}

TEST_F(ProjectStoreFilesTest, SavingAPackageBindsRemembersAndMarksSaved)
{
    // The pasted image has no file behind it, so unlike an opened image it counts as unsaved from
    // the start.
    const std::optional<PaintProject> pasted = store.createProject(
        PastedImage{*PngCodec::encode(checkerImage(6, 6)), 6, 6, std::nullopt, std::nullopt}, QStringLiteral("clipboard"));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(store.statusMessage(), "Created Pasted Image from clipboard");
    EXPECT_TRUE(store.hasUnsavedChanges(pasted->id));

    // No file yet: Save asks for a destination.
    panels->saveAnswers.push_back(SavePanelAnswer{url("b"), SaveFormat::project});
    // With no file bound, Save goes through the panel. The answer "b" has no extension, and the
    // project format adds one.
    store.saveActiveProject();
    EXPECT_EQ(store.statusMessage(), "Saved b.sablecrest");
    EXPECT_EQ(active().fileURL, url("b.sablecrest"));
    EXPECT_FALSE(store.hasUnsavedChanges(pasted->id));
    ASSERT_FALSE(store.recents().empty());
    EXPECT_EQ(store.recents().front().title, "b");
    EXPECT_EQ(events.back().first, AppAnalyticsEvent::projectSaved);
    EXPECT_EQ(eventFormat(events.back()), "sablecrest");
    EXPECT_TRUE(QFile::exists(path("b.sablecrest/project.json")));

    // A one-layer export asks nothing and binds the project to the image.
    panels->saveAnswers.push_back(SavePanelAnswer{url("a"), SaveFormat::png});
    store.saveActiveProjectAs();
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_EQ(store.statusMessage(), "Saved a.png");
    EXPECT_EQ(store.projectTitle(pasted->id), "a");
    EXPECT_EQ(events.back().first, AppAnalyticsEvent::imageExported);
    EXPECT_EQ(eventFormat(events.back()), "png");
    // Still only the package: exporting an image binds the project to it without adding it to the
    // recent projects.
    EXPECT_EQ(store.recents().size(), 1u);
    // With the image deleted, the next Save must write it anew at the bound path. The count of
    // panel requests stays at 2, which shows that it did not ask.
    QFile::remove(path("a.png"));
    store.saveActiveProject();
    EXPECT_TRUE(QFile::exists(path("a.png")));
    EXPECT_EQ(panels->saveRequests.size(), 2u);

    // An extension that names no format sends Save to the panel; cancelling it is silent.
    PaintProject project = active();
    // The binding is set by hand, since neither the panel's formats nor an opening would lead to
    // this extension here.
    project.fileURL = url("art.psd");
    store.setOpenProject(0, project);
    const QString status = store.statusMessage();
    store.saveActiveProject();
    EXPECT_EQ(panels->saveRequests.size(), 3u);
    EXPECT_EQ(panels->saveRequests.back().suggestedName, "art");
    EXPECT_EQ(store.statusMessage(), status);
}

TEST_F(ProjectStoreFilesTest, FlatteningSaveAsksFirstAndNeverCountsAsSavingTheLayers)
{
    const std::optional<PaintProject> opened = store.openProject(writePackage("Layers.sablecrest"));
    ASSERT_TRUE(opened);
    addLayerToActive();
    ASSERT_TRUE(store.hasUnsavedChanges(opened->id));

    panels->saveAnswers.push_back(SavePanelAnswer{url("flat"), SaveFormat::png});
    // The panel is answered first and the flattening question after it, so cancelling must also
    // drop the destination already chosen: binding, unsaved state and disk stay as they were.
    panels->alertAnswers.push_back(1); // Cancel
    store.saveActiveProjectAs();
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "Flatten layers before saving?");
    EXPECT_EQ(store.statusMessage(), "Save cancelled");
    EXPECT_EQ(active().fileURL, url("Layers.sablecrest"));
    EXPECT_TRUE(store.hasUnsavedChanges(opened->id));
    EXPECT_FALSE(QFile::exists(path("flat.png")));

    panels->saveAnswers.push_back(SavePanelAnswer{url("flat"), SaveFormat::png});
    panels->alertAnswers.push_back(0); // Save Flattened Image
    store.saveActiveProjectAs();
    EXPECT_EQ(store.statusMessage(), "Saved flat.png");
    EXPECT_TRUE(QFile::exists(path("flat.png")));
    EXPECT_EQ(active().fileURL, url("flat.png"));
    // The image holds one flattened layer, not the two: closing must still ask.
    EXPECT_TRUE(store.hasUnsavedChanges(opened->id));

    // Asked on close, Save offers the save panel instead of flattening again; choosing a
    // package keeps the layers and the project closes.
    panels->alertAnswers.push_back(0); // Save
    panels->saveAnswers.push_back(SavePanelAnswer{url("kept"), SaveFormat::project});
    EXPECT_TRUE(store.closeActiveProjectRequestingSave());
    EXPECT_TRUE(store.openProjects().empty());
    const std::optional<PaintProject> kept = store.openProject(url("kept.sablecrest"));
    ASSERT_TRUE(kept);
    // Both layers come back, so the package was written from the layered project and not from the
    // flattened image saved before it.
    EXPECT_EQ(kept->layers.size(), 2u);
}

TEST_F(ProjectStoreFilesTest, AFailedSaveKeepsTheFileTheBindingAndTheUnsavedState)
{
    const QUrl original = writePackage("Keep.sablecrest");
    const std::optional<PaintProject> opened = store.openProject(original);
    ASSERT_TRUE(opened);
    addLayerToActive();
    // The file's bytes, the number of recent projects and the number of events are taken before
    // the failures, to be compared after each one or at the end.
    const QByteArray before = PackageTestSupport::readAll(path("Keep.sablecrest/project.json"));
    const size_t recents = store.recents().size();
    const size_t eventCount = events.size();

    // A regular file where the destination's folder should be: no writer can get past it.
    writeFile("blocker", "x");
    // Each format has its own way of writing, and each must fail the same way: "blocker/out" needs
    // blocker to be a folder, and it is a file.
    for (SaveFormat format : {SaveFormat::project, SaveFormat::png, SaveFormat::jpeg}) {
        SCOPED_TRACE(rawValue(format).toStdString());
        panels->saveAnswers.push_back(SavePanelAnswer{url("blocker/out"), format});
        if (format != SaveFormat::project)
            panels->alertAnswers.push_back(0); // flatten the two layers
        store.saveActiveProjectAs();
        EXPECT_TRUE(store.statusMessage().startsWith("Save failed: ")) << store.statusMessage().toStdString();
        EXPECT_EQ(active().fileURL, original);
        EXPECT_TRUE(store.hasUnsavedChanges(opened->id));
        EXPECT_EQ(store.recents().size(), recents);
        EXPECT_EQ(events.size(), eventCount);
    }
    EXPECT_EQ(PackageTestSupport::readAll(path("Keep.sablecrest/project.json")), before);

    // The next Save goes to the previous file again and succeeds.
    store.saveActiveProject();
    // The failed attempts left the project bound to its package, so this Save needs no answer from
    // a panel.
    EXPECT_EQ(store.statusMessage(), "Saved Keep.sablecrest");
    EXPECT_FALSE(store.hasUnsavedChanges(opened->id));
}


// A save needs every byte of the project: a layer whose bytes are still to be compressed (a large
// edit just made) is compressed for it, and when memory is short for that, the save says so and
// leaves the file and the unsaved state as they were. Once memory is back, it succeeds.
TEST_F(ProjectStoreFilesTest, ASaveDuringAMemoryShortageFailsAndSucceedsOnceMemoryIsBack)
{
    // At 1100 by 1000 the canvas is large enough for an edit's PNG bytes to be put off, which the
    // test needs and checks below.
    const QUrl original = writePackage("Large.sablecrest", 1100, 1000);
    const std::optional<PaintProject> opened = store.openProject(original);
    ASSERT_TRUE(opened);
    PaintProject project = active();
    const PngData basis = *project.layers.front().bitmapPNGData;
    const QImage before = *store.pixels().decode(basis);
    // Holding background work keeps the bytes unmade until the save asks for them; otherwise they
    // could be ready before the shortage begins.
    store.pixels().holdBackground(true);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(store.pixels().rowsOf(basis));
    // The rows must be taken before they are painted on, and the fill below covers all 1000 of
    // them.
    ASSERT_TRUE(edit->take(0, 1000));
    // A separate copy gets the same fill, so the pixels expected in the file do not come from the
    // edit being tested.
    QImage expected = before.copy();
    for (QImage* image : {&edit->paintable(), &expected})
        QPainter(image).fillRect(QRect(40, 0, 300, 1000), QColor(30, 60, 220));
    // The edit is encoded against the layer's earlier PNG, and the value returned can stand in the
    // project before its bytes exist.
    const std::optional<PixelCache::EditEncoding> encoded = store.pixels().encodeEdit(edit, basis);
    ASSERT_TRUE(encoded);
    ASSERT_FALSE(encoded->png.isMade()) << "a large edit's bytes are made later";
    project.layers.front().bitmapPNGData = encoded->png;
    store.setOpenProject(*store.activeIndex(), project);
    store.recordHistory(project.id, QStringLiteral("Fill"), QStringLiteral("drop.fill"));
    const QByteArray file = PackageTestSupport::readAll(path("Large.sablecrest/project.json"));
    {
        // The shortage lasts as long as this object, so it ends with the block and the second save
        // runs with memory available.
        const MemoryShortage::Simulation shortage;
        store.saveActiveProject();
        EXPECT_TRUE(store.statusMessage().startsWith("Save failed: There is not enough memory"))
            << store.statusMessage().toStdString();
        EXPECT_TRUE(store.hasUnsavedChanges(opened->id));
    }
    // The same bytes as before show that the failed save had not begun to replace the file.
    EXPECT_EQ(PackageTestSupport::readAll(path("Large.sablecrest/project.json")), file);

    store.saveActiveProject();
    EXPECT_EQ(store.statusMessage(), "Saved Large.sablecrest");
    EXPECT_FALSE(store.hasUnsavedChanges(opened->id));
    Result<QByteArray> written = ProjectFileService::readProjectData(original);
    ASSERT_TRUE(written.ok());
    const Result<PaintProject> saved = JsonCodec::decodeProject(std::move(written).value());
    ASSERT_TRUE(saved.ok());
    // Pixels are compared, not PNG bytes, because one image can be compressed in more than one
    // way.
    EXPECT_EQ(PngCodec::decode(*saved.value().layers.front().bitmapPNGData), expected);
    // Pairs with the hold above; until it is released, the cache's background work stays stopped.
    store.pixels().holdBackground(false);
}

}
