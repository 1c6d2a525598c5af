/*
 * Saves small made-up projects as packages and inspects what then lies on disk: the file list, the
 * decoded JSON, the preview and thumbnail, and any hidden leftovers. The disk tests share a
 * fixture whose temporary folder is new for each test, so the whole folder can be listed to show
 * that nothing else was left there. Failure tests follow one pattern: save an old package, note
 * its files and JSON, make the next write fail, then compare against the notes. Two of them run
 * the save in a helper process, because the condition they need must not bind the test itself.
 * Later tests use large noise layers to exercise the streamed project text and the recompression
 * of layers.
 */
#include "services/io/ProjectFileService.h"
#include "models/pixels/PixelCache.h"
#include "services/io/ProjectPackageFolder.h"

#include "models/codecs/JsonCodec.h"
#include "models/png/PngCodec.h"
#include "models/png/PngFileEncoder.h"
#include "services/io/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <cstring>
#include <limits>

namespace {

using PackageTestSupport::filesUnder;
using PackageTestSupport::readAll;

// The parent folder must exist already, and an existing file is emptied first. A failed assertion
// here returns from this helper only; the calling test goes on and fails at its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // The bytes may still sit in QFile's buffer after this; the destructor closes the file and
    // flushes them, so code that reads the path after the call sees the full content.
    file.write(bytes);
}

// Looks only at the folder's direct entries, not below them. Temporary packages are hidden
// siblings of the real one, so an empty result after a save, failed or not, means that no
// temporary folder was left.
QStringList hiddenEntries(const QString& folder)
{
    QStringList hidden;
    // Without Hidden, Qt would leave out the very entries sought here. Without NoDotAndDotDot, "."
    // and ".." would be listed and pass the leading-dot test below, so the result would never be
    // empty.
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.startsWith(u'.'))
            hidden.append(entry);
    }
    return hidden;
}

// Builds a project with one layer of the canvas size, transparent except for one red pixel at the
// top left. Width and height must be finite and positive, since they are cut to int for the image;
// a test that needs an odd canvas size changes the field afterwards.
PaintProject makeProject(double width, double height, const QString& title = QStringLiteral("Poster"))
{
    QImage pixels(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(qRgba(0, 0, 0, 0));
    pixels.setPixel(0, 0, qRgba(255, 0, 0, 255));
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Layer 1");
    layer.bitmapPNGData = PngCodec::encode(pixels);
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = width;
    project.canvasHeight = height;
    // Differs from the 72 points per inch of PDF, so a preview scaled by resolution would come out
    // at another size than the canvas and be noticed.
    project.resolutionDPI = 144;
    project.selectedLayerID = layer.id;
    // The list takes a copy of the layer, so its fields have to be complete by now; later changes
    // to the local layer would not reach the project.
    project.layers = {layer};
    // A fixed time long past: a save that kept it instead of stamping its own would fail the test
    // that brackets the saved time.
    project.lastModified = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    return project;
}

// Each test gets its own instance and with it a new folder, which QTemporaryDir deletes along with
// its content when the fixture goes.
class ProjectFileServiceTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
    // paths built from an invalid folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // Decodes project.json straight from the package, bypassing the service's own reading. ASSERT
    // cannot be used in a function that returns a value, so a decoding failure is recorded and an
    // empty project returned, on which the caller's comparisons then run.
    PaintProject savedProject(const QString& name) const
    {
        const Result<PaintProject> decoded = JsonCodec::decodeProject(readAll(path(name) + QStringLiteral("/project.json")));
        EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().toStdString());
        return decoded.ok() ? decoded.value() : PaintProject();
    }

    QTemporaryDir folder;
};

TEST_F(ProjectFileServiceTest, WritesAPackageWhoseJsonNamesItsFileAndTime)
{
    const PaintProject project = makeProject(10, 5);
    // The second of slack on either side keeps the check valid if the JSON stores the time more
    // coarsely than the clock gives it.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(ProjectFileService::save(project, url(QStringLiteral("Poster.sablecrest"))).ok());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    // filesUnder sorts by character code, where capitals come before small letters, hence
    // "QuickLook" ahead of "project.json". The same order holds for every expected list of package
    // files here.
    EXPECT_EQ(filesUnder(path(QStringLiteral("Poster.sablecrest"))),
              (QStringList{QStringLiteral("QuickLook/Preview.pdf"), QStringLiteral("QuickLook/Thumbnail.png"),
                           QStringLiteral("project.json")}));
    const PaintProject saved = savedProject(QStringLiteral("Poster.sablecrest"));
    EXPECT_EQ(saved.fileURL, url(QStringLiteral("Poster.sablecrest")));
    EXPECT_GE(saved.lastModified, before);
    EXPECT_LE(saved.lastModified, after);
    // The file URL and the time are the two fields a save sets itself. Taking them over from the
    // saved project lets one comparison cover all the rest. The layer's PNG bytes may differ after
    // recompression, so they are compared by pixels first.
    PaintProject expected = project;
    expected.fileURL = saved.fileURL;
    expected.lastModified = saved.lastModified;
    EXPECT_EQ(PackageTestSupport::withLayerPixelsCompared(saved, expected), expected) << "every other field is written unchanged";
    EXPECT_FALSE(project.fileURL) << "the caller's project is not changed";
    EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
}

TEST_F(ProjectFileServiceTest, SavingUnderANewNameRecordsTheNewName)
{
    PaintProject project = makeProject(4, 4);
    // The old address is only recorded in the project; no such package exists on disk. The checks
    // show that the save goes by the destination it is given and writes nothing at the recorded
    // one.
    project.fileURL = url(QStringLiteral("Old.sablecrest"));
    ASSERT_TRUE(ProjectFileService::save(project, url(QStringLiteral("New.sablecrest"))).ok());
    EXPECT_EQ(savedProject(QStringLiteral("New.sablecrest")).fileURL, url(QStringLiteral("New.sablecrest")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Old.sablecrest"))));
}

TEST_F(ProjectFileServiceTest, ReplacesAnExistingPackageOrFileWhole)
{
    const QString package = path(QStringLiteral("Art.sablecrest"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/QuickLook")));
    writeFile(package + QStringLiteral("/project.json"), "old");
    // A file that no save writes. If the new package were merged into the old folder instead of
    // replacing it, this file would survive and show up in the list below.
    writeFile(package + QStringLiteral("/notes.txt"), "from an older save");
    ASSERT_TRUE(ProjectFileService::save(makeProject(8, 8, QStringLiteral("New")), url(QStringLiteral("Art.sablecrest"))).ok());
    EXPECT_EQ(filesUnder(package),
              (QStringList{QStringLiteral("QuickLook/Preview.pdf"), QStringLiteral("QuickLook/Thumbnail.png"),
                           QStringLiteral("project.json")}));
    EXPECT_EQ(savedProject(QStringLiteral("Art.sablecrest")).title, QStringLiteral("New"));

    // Here the destination is a regular file, so the replacement has to turn a file into a folder.
    writeFile(path(QStringLiteral("Plain.sablecrest")), "{}");
    ASSERT_TRUE(ProjectFileService::save(makeProject(8, 8), url(QStringLiteral("Plain.sablecrest"))).ok());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Plain.sablecrest"))).isDir());
    EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
}

TEST_F(ProjectFileServiceTest, WithoutTheAtomicExchangeTheFallbackReplacesToo)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(8, 8, QStringLiteral("One")), url(QStringLiteral("A.sablecrest"))).ok());
    ProjectPackageFolder::setExchangeUnsupportedForTesting(true);
    const Status second = ProjectFileService::save(makeProject(8, 8, QStringLiteral("Two")), url(QStringLiteral("A.sablecrest")));
    // The switch is global to the process, so it is turned back before the result is asserted: a
    // failed ASSERT returns at once and would leave the fallback on for the tests that follow.
    ProjectPackageFolder::setExchangeUnsupportedForTesting(false);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(savedProject(QStringLiteral("A.sablecrest")).title, QStringLiteral("Two"));
    EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
}

TEST(ProjectFileServiceIcon, LetterboxesTheCanvasInATransparentSquare)
{
    // The longer side is scaled to 1024 and the other centred. For 10 x 5 the scale is 102.4,
    // giving 1024 x 512 with (1024 - 512) / 2 = 256 clear rows above and below. For 4000 x 1000 it
    // is 0.256, giving 256 rows starting at 384.
    const struct {
        QSize canvas;
        QRect drawn;
    } cases[] = {
        {QSize(10, 5), QRect(0, 256, 1024, 512)},
        {QSize(4000, 1000), QRect(0, 384, 1024, 256)},
        {QSize(5, 10), QRect(256, 0, 512, 1024)},
        {QSize(64, 64), QRect(0, 0, 1024, 1024)},
    };
    for (const auto& c : cases) {
        QImage white(c.canvas, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        const QImage icon = ProjectFileService::fileIconImage(white);
        ASSERT_EQ(icon.size(), QSize(1024, 1024));
        // QRect's bottomRight is the last pixel inside, so for the first case it is (1023, 767)
        // and one step down, row 768, is already outside. The probes thus test both sides of each
        // edge, where a rounding error of one pixel would show.
        const QPoint probes[] = {c.drawn.topLeft(), c.drawn.bottomRight(), c.drawn.center(),
                                 c.drawn.topLeft() - QPoint(0, 1), c.drawn.bottomRight() + QPoint(0, 1),
                                 c.drawn.topLeft() - QPoint(1, 0), c.drawn.bottomRight() + QPoint(1, 0)};
        for (const QPoint& p : probes) {
            // Where the picture reaches the icon's border, the outer probe falls off the image, as
            // (-1, 256) does in the first case. For the square canvas all four outer probes are
            // skipped.
            if (!icon.rect().contains(p))
                continue;
            const int expectedAlpha = c.drawn.contains(p) ? 255 : 0;
            EXPECT_EQ(qAlpha(icon.pixel(p)), expectedAlpha) << c.canvas.width() << "x" << c.canvas.height() << " at "
                                                            << p.x() << "," << p.y();
        }
    }
}

TEST_F(ProjectFileServiceTest, PackageThumbnailIsTheWhiteBackedCanvasLetterboxed)
{
    // A hidden layer or no layer at all leaves nothing to draw, and the thumbnail must still show
    // the canvas as white paper, not as an empty transparent square.
    PaintProject hidden = makeProject(10, 5);
    hidden.layers.front().isVisible = false;
    PaintProject empty = makeProject(10, 5);
    empty.layers.clear();
    for (const PaintProject& project : {makeProject(10, 5), hidden, empty}) {
        ASSERT_TRUE(ProjectFileService::save(project, url(QStringLiteral("Wide.sablecrest"))).ok());
        const std::optional<QImage> thumbnail =
            PngCodec::decode(PngData(readAll(path(QStringLiteral("Wide.sablecrest/QuickLook/Thumbnail.png")))));
        ASSERT_TRUE(thumbnail);
        ASSERT_EQ(thumbnail->size(), QSize(1024, 1024));
        // A 10 x 5 canvas fills rows 256 to 767, so these four pixels sit just outside and just
        // inside its edges. Column 512 falls in canvas column 5, well away from the red pixel,
        // which covers only about the first 102 columns.
        EXPECT_EQ(qAlpha(thumbnail->pixel(512, 255)), 0);
        EXPECT_EQ(thumbnail->pixel(512, 256), qRgba(255, 255, 255, 255));
        EXPECT_EQ(thumbnail->pixel(512, 767), qRgba(255, 255, 255, 255));
        EXPECT_EQ(qAlpha(thumbnail->pixel(512, 768)), 0);
    }
}

TEST_F(ProjectFileServiceTest, PreviewIsOnePageOfTheCanvasSizeInPoints)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(300, 120), url(QStringLiteral("P.sablecrest"))).ok());
    const QByteArray pdf = readAll(path(QStringLiteral("P.sablecrest/QuickLook/Preview.pdf")));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Latin-1 maps each byte to one character, so the binary parts of the PDF cannot upset the
    // conversion and the plain dictionary text stays searchable.
    const QString text = QString::fromLatin1(pdf);
    // The trailing [^s] keeps the "/Pages" tree node from being counted as a page.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
    // One canvas pixel is one point, whatever the project's resolution: at 144 DPI a size derived
    // from the resolution would be 150 x 60. The pattern also accepts numbers written with decimal
    // zeros, such as 300.00.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0(\\.0+)?\\s+0(\\.0+)?\\s+300(\\.0+)?\\s+120(\\.0+)?\\s*\\]"))))
        << "no 300 x 120 point media box";
}

TEST_F(ProjectFileServiceTest, UnusableDestinationsFailAndChangeNothing)
{
    writeFile(path(QStringLiteral("file")), "not a folder");
    const Status underFile = ProjectFileService::save(makeProject(4, 4), url(QStringLiteral("file/A.sablecrest")));
    ASSERT_FALSE(underFile.ok());
    EXPECT_TRUE(underFile.error().contains(QStringLiteral("A.sablecrest"))) << underFile.error().toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("file"))), "not a folder");

    // A missing parent folder is an error and is not created; the listing at the end would show it
    // otherwise.
    EXPECT_FALSE(ProjectFileService::save(makeProject(4, 4), url(QStringLiteral("missing/A.sablecrest"))).ok());
    EXPECT_FALSE(ProjectFileService::save(makeProject(4, 4), QUrl(QStringLiteral("https://example.com/A.sablecrest"))).ok());
    EXPECT_FALSE(ProjectFileService::save(makeProject(4, 4), QUrl()).ok());
    PaintProject endless = makeProject(4, 4);
    // Set after makeProject has run, because converting an infinite width to int for the layer's
    // image would be undefined behaviour.
    endless.canvasWidth = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(ProjectFileService::save(endless, url(QStringLiteral("E.sablecrest"))).ok());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

TEST_F(ProjectFileServiceTest, AReadOnlyFolderFailsBeforeTouchingTheOldPackage)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(4, 4, QStringLiteral("Old")), url(QStringLiteral("R.sablecrest"))).ok());
    const QStringList oldFiles = filesUnder(path(QStringLiteral("R.sablecrest")));
    const QByteArray oldJson = readAll(path(QStringLiteral("R.sablecrest/project.json")));
    // The execute bits stay on, since a folder without them cannot be entered and the old package
    // could not be read for comparison. Only creating, renaming and removing entries is barred.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QString failure;
    if (::geteuid() == 0) {
        // Permissions do not bind the superuser: the save runs in a helper as "nobody", for
        // whom the folder is read-only.
        ASSERT_TRUE(QFile::setPermissions(folder.path(), readOnly | QFileDevice::WriteOwner));
        QProcess helper;
        helper.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                     {QStringLiteral("package-save-unprivileged"), path(QStringLiteral("R.sablecrest"))});
        ASSERT_TRUE(helper.waitForFinished(30000));
        ASSERT_EQ(helper.exitCode(), 3) << helper.readAllStandardError().constData();
        failure = QString::fromUtf8(helper.readAllStandardOutput());
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder.path(), readOnly));
        const Status saved = ProjectFileService::save(makeProject(4, 4, QStringLiteral("New")), url(QStringLiteral("R.sablecrest")));
        ASSERT_FALSE(saved.ok());
        failure = saved.error();
    }
    // Write permission is needed again for QTemporaryDir to delete the folder at the end of the
    // test.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The search is case-sensitive; leaving out the first letter accepts both "Permission" and
    // "permission".
    EXPECT_TRUE(failure.contains(QStringLiteral("R.sablecrest")) && failure.contains(QStringLiteral("ermission")))
        << failure.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("R.sablecrest/project.json"))), oldJson);
    EXPECT_EQ(filesUnder(path(QStringLiteral("R.sablecrest"))), oldFiles);
    EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
}

TEST_F(ProjectFileServiceTest, AFullDiskMidwayLeavesTheOldPackageAndNoTemporaryFolder)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(64, 64, QStringLiteral("Old")), url(QStringLiteral("F.sablecrest"))).ok());
    const QStringList oldFiles = filesUnder(path(QStringLiteral("F.sablecrest")));
    const QByteArray oldJson = readAll(path(QStringLiteral("F.sablecrest/project.json")));
    // Limits that stop the first file, and one that lets the JSON through and stops the thumbnail.
    for (const char* limit : {"0", "100", "20000"}) {
        // The helper is a separate process, so its limit ends with it and cannot affect the checks
        // or the next round. Since a failed save must change nothing, the one old package serves
        // for all three limits.
        QProcess helper;
        helper.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                     {QStringLiteral("package-save-limited"), path(QStringLiteral("F.sablecrest")), QLatin1String(limit)});
        ASSERT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitCode(), 3) << "limit " << limit << ": " << helper.readAllStandardError().constData();
        EXPECT_TRUE(helper.readAllStandardOutput().contains("F.sablecrest")) << limit;
        EXPECT_EQ(readAll(path(QStringLiteral("F.sablecrest/project.json"))), oldJson) << limit;
        EXPECT_EQ(filesUnder(path(QStringLiteral("F.sablecrest"))), oldFiles) << limit;
        EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty()) << limit;
    }
}

TEST_F(ProjectFileServiceTest, AnotherSaveRemovesTemporaryFoldersACrashLeftBehind)
{
    const QString name = QStringLiteral("C.sablecrest");
    // The pattern of a temporary folder: a dot, the package's name, a dot, a UUID in capitals and
    // ".tmp".
    const QString leftover = QStringLiteral(".C.sablecrest.%1.tmp")
                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ASSERT_TRUE(QDir().mkpath(path(leftover + QStringLiteral("/QuickLook"))));
    writeFile(path(leftover + QStringLiteral("/project.json")), "partial");
    // Two near misses that must survive: one has the right package name but no UUID, the other a
    // valid UUID but belongs to another package, whose save might still be under way.
    const QStringList unrelated = {QStringLiteral(".C.sablecrest.notes.tmp"), QStringLiteral(".D.sablecrest.")
                                       + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + QStringLiteral(".tmp")};
    for (const QString& keep : unrelated)
        ASSERT_TRUE(QDir().mkpath(path(keep)));

    ASSERT_TRUE(ProjectFileService::save(makeProject(4, 4), url(name)).ok());
    // Both lists are sorted the same way, since the order of entryList need not match the order in
    // which the names were written above.
    QStringList expected = unrelated;
    expected.sort();
    QStringList hidden = hiddenEntries(folder.path());
    hidden.sort();
    EXPECT_EQ(hidden, expected);
}

// A file whose content fails fails the write, whether or not its failure says why: the old
// package stays whole, no hidden folder is left, and the description is the content's own or,
// when it gave none, names the file.
TEST_F(ProjectFileServiceTest, AFileWhoseContentFailsFailsTheWriteWithOrWithoutADescription)
{
    struct Case {
        const char* name;
        QString description;
        QString expected;
    };
    const QString name = QStringLiteral("C.sablecrest");
    const Case cases[] = {
        {"its own description", QStringLiteral("The value cannot be written."), QStringLiteral("The value cannot be written.")},
        {"no description", QString(),
         QStringLiteral("\u201C%1\u201D could not be saved in \u201C%2\u201D: \u201CQuickLook/Thumbnail.png\u201D could not be written.")
             .arg(name, QDir::toNativeSeparators(folder.path()))},
    };
    ASSERT_TRUE(ProjectFileService::save(makeProject(4, 4, QStringLiteral("Old")), url(name)).ok());
    const QStringList oldFiles = filesUnder(path(name));
    const QByteArray oldJson = readAll(path(name + QStringLiteral("/project.json")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the folder writer directly so that a file can be made to fail on purpose. The
        // order matters: project.json is complete and the thumbnail partly written when the
        // failure comes, so there is something to clean up. The lambda holds a reference to the
        // current case, which outlives the list.
        const std::vector<ProjectPackageFolder::File> files{
            ProjectPackageFolder::File::withBytes(QStringLiteral("project.json"), "{}"),
            {QStringLiteral("QuickLook/Thumbnail.png"),
             [&c](QIODevice& device) -> Status {
                 device.write("part of a thumbnail");
                 return Failure{c.description};
             }},
        };
        const Status written
            = ProjectPackageFolder::writeProjectPackage(path(name), {QStringLiteral("QuickLook")}, files);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), c.expected);
        EXPECT_EQ(readAll(path(name + QStringLiteral("/project.json"))), oldJson);
        EXPECT_EQ(filesUnder(path(name)), oldFiles);
        EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
    }
}

TEST(ProjectPackageFolderNames, HiddenSiblingNamesFitAndAreRecognised)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // 120 letters of two bytes plus 11 for the ending make 251 bytes, a legal name. Adding the two
    // dots, a UUID of 36 characters and ".tmp" would give 293, past the usual limit of 255, so the
    // hidden name has to shorten it and still be recognised as belonging to this package.
    const QString longName = QString(120, QChar(0x00E9)) + QStringLiteral(".sablecrest"); // 251 bytes in UTF-8
    for (const QString& name : {QStringLiteral("A.sablecrest"), longName}) {
        const QString hidden = ProjectPackageFolder::temporaryName(name, uuid);
        EXPECT_LE(QFile::encodeName(hidden).size(), 255);
        EXPECT_TRUE(hidden.startsWith(u'.'));
        EXPECT_TRUE(ProjectPackageFolder::isTemporaryName(name, hidden));
        EXPECT_FALSE(ProjectPackageFolder::isTemporaryName(name, name));
    }
    // If another package's temporary name matched, saving one package could delete a folder that a
    // save of its neighbour is still filling.
    EXPECT_FALSE(ProjectPackageFolder::isTemporaryName(QStringLiteral("A.sablecrest"),
                                                       ProjectPackageFolder::temporaryName(QStringLiteral("B.sablecrest"), uuid)));
}

TEST_F(ProjectFileServiceTest, ReadsProjectDataFromAPackageOrAPlainFile)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(4, 4, QStringLiteral("Pkg")), url(QStringLiteral("R.sablecrest"))).ok());
    const Result<QByteArray> fromPackage = ProjectFileService::readProjectData(url(QStringLiteral("R.sablecrest")));
    ASSERT_TRUE(fromPackage.ok());
    EXPECT_EQ(fromPackage.value(), readAll(path(QStringLiteral("R.sablecrest/project.json"))));

    writeFile(path(QStringLiteral("plain.sablecrest")), "{\"plain\":true}");
    const Result<QByteArray> fromFile = ProjectFileService::readProjectData(url(QStringLiteral("plain.sablecrest")));
    ASSERT_TRUE(fromFile.ok());
    EXPECT_EQ(fromFile.value(), "{\"plain\":true}");

    // A folder without project.json fails like a missing path, and both messages must name the
    // package the user chose.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Empty.sablecrest"))));
    for (const QString& name : {QStringLiteral("Missing.sablecrest"), QStringLiteral("Empty.sablecrest")}) {
        const Result<QByteArray> failed = ProjectFileService::readProjectData(url(name));
        ASSERT_FALSE(failed.ok()) << name.toStdString();
        EXPECT_TRUE(failed.error().contains(name)) << failed.error().toStdString();
    }
}

}

namespace {

// A package reached through a symbolic link (or a chain of them) is saved into: the links stay
// links, and the package they lead to holds the new content.
TEST_F(ProjectFileServiceTest, SavingThroughALinkedPackageWritesThePackageItLeadsTo)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(4, 4, QStringLiteral("Old")), url(QStringLiteral("Real.sablecrest"))).ok());
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Real.sablecrest")), path(QStringLiteral("elsewhere/Link.sablecrest"))));
    // Chain leads to Link, which leads to Real, so the second pass has to follow two links to
    // reach the package.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere/Link.sablecrest")), path(QStringLiteral("Chain.sablecrest"))));

    for (const QString& link : {QStringLiteral("elsewhere/Link.sablecrest"), QStringLiteral("Chain.sablecrest")}) {
        SCOPED_TRACE(link.toStdString());
        // The link's own name serves as the title, so each pass leaves a different title and Real
        // cannot pass the check with content from the pass before.
        const PaintProject saved = makeProject(6, 2, link);
        ASSERT_TRUE(ProjectFileService::save(saved, url(link)).ok());
        EXPECT_TRUE(QFileInfo(path(link)).isSymLink());
        EXPECT_EQ(savedProject(QStringLiteral("Real.sablecrest")).title, link);
        // Nothing may be left beside the link either, such as a temporary folder made next to it
        // instead of next to the real package.
        EXPECT_EQ(QDir(path(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Link.sablecrest")});
    }
    QStringList entries = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Chain.sablecrest"), QStringLiteral("Real.sablecrest"), QStringLiteral("elsewhere")}));
}

}

namespace {

// The seed makes the pixels the same in every run. Random pixels barely compress, so the PNG grows
// to several strips and a size that smaller or flat pictures would not reach. Premultiplying is
// required by the format, in which no colour value may exceed the alpha.
QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qPremultiply(random.generate());
    }
    return image;
}

// Passing nullopt gives a layer without any bitmap, which must come back from a save still without
// one.
PaintLayer layerWith(const QString& name, std::optional<PngData> png)
{
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = name;
    layer.bitmapPNGData = std::move(png);
    return layer;
}

// A photo-sized layer's text is written into the file as it is made, from the PNG's pieces:
// the file holds exactly the bytes of the whole encoding, whatever the pieces (strips made by
// the encoder, strips an edit shares with the layer it came from, one piece from elsewhere,
// Base64 groups of three bytes that straddle two pieces, text past the writer's slices).
TEST_F(ProjectFileServiceTest, TheProjectTextIsTheProjectsEncodingStreamedFromItsPieces)
{
    PixelCache pixels;
    const QImage original = noiseImage(600, 1000, 7);
    const std::optional<PngData> pieced = pixels.encode(original);
    ASSERT_TRUE(pieced);
    // These assertions guard the test's own premise: with few pieces or a short text, the
    // streaming cases it is meant for would not occur and it would pass without proving them.
    ASSERT_GT(pieced->pieces().size(), 4u);
    ASSERT_GT(pieced->size(), qsizetype(1) << 20) << "more than one slice of text per layer";
    QImage edited = original.copy();
    edited.fill(Qt::transparent);
    for (int y = 0; y < original.height(); ++y) {
        // Rows 400 to 459 stay transparent and the rest are copied back, so only the strips that
        // touch those 60 rows differ from the original.
        if (y < 400 || y >= 460)
            std::memcpy(edited.scanLine(y), original.constScanLine(y), size_t(original.bytesPerLine()));
    }
    const std::optional<PngData> shared = pixels.encode(edited, pieced);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->pieces().size(), pieced->pieces().size());
    // Compares addresses, not content: equal bytes in a second buffer would not count as sharing.
    EXPECT_EQ(shared->pieces()[1].constData(), pieced->pieces()[1].constData())
        << "the edit shares the strips it left alone";
    // Written by Qt's own PNG writer, so it comes without the strips of this program's encoder.
    QByteArray foreign;
    QBuffer buffer(&foreign);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && noiseImage(33, 17, 9).save(&buffer, "PNG"));

    PaintProject project = makeProject(600, 1000, QStringLiteral("Pieces"));
    // Base64 turns three bytes into four characters, so bytes left at the end of one piece have to
    // join the next. Pieces of 4 and 5 bytes together give 12 characters; encoded separately they
    // would give 8 and 8, with padding in the middle of the text.
    project.layers = {layerWith(QStringLiteral("Photo"), pieced), layerWith(QStringLiteral("Edit"), shared),
                      layerWith(QStringLiteral("Pasted"), PngData(foreign)), layerWith(QStringLiteral("Empty"), std::nullopt)};
    project.selectedLayerID = project.layers[1].id;
    ASSERT_TRUE(ProjectFileService::save(project, url(QStringLiteral("Pieces.sablecrest"))).ok());

    // Repeats what a save changes: the address, the time and the compaction of each layer. The
    // time can only be learnt from the saved file. Encoding the result in one go must then give
    // the same bytes as the streamed file.
    PaintProject expected = project;
    expected.fileURL = url(QStringLiteral("Pieces.sablecrest"));
    expected.lastModified = savedProject(QStringLiteral("Pieces.sablecrest")).lastModified;
    for (PaintLayer& layer : expected.layers) {
        if (layer.bitmapPNGData)
            layer.bitmapPNGData = PngFileEncoder::compactLayer(*layer.bitmapPNGData);
    }
    const Result<QByteArray> whole = JsonCodec::encodeProject(expected);
    ASSERT_TRUE(whole.ok());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text, as
    // EXPECT_EQ would.
    EXPECT_TRUE(readAll(path(QStringLiteral("Pieces.sablecrest/project.json"))) == *whole);
}

// The package keeps each layer's pixels, deflated harder than the history keeps them where that
// pays: reopened, every layer reads back to the very premultiplied pixels saved, translucent
// ones included, and flat layers take less room than the history's bytes.
TEST_F(ProjectFileServiceTest, LayersAreKeptDeflatedHarderAndReadBackToThePixelsSaved)
{
    QImage text(640, 480, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is encoded; an image should not be
        // read or copied while a painter is still active on it.
        QPainter painter(&text);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font;
        font.setPixelSize(16);
        painter.setFont(font);
        for (int line = 0; line < 24; ++line) {
            // Alpha runs from 120 to 120 + 23 * 5 = 235, so no line is fully opaque and each pixel
            // of ink tests that premultiplied colours survive the trip.
            painter.setPen(QColor::fromHsv(line * 30 % 360, 220, 160, 120 + line * 5));
            painter.drawText(6, 18 + line * 20, QStringLiteral("Line %1 of the notes layer, drawn in translucent ink").arg(line));
        }
    }
    QImage white(640, 480, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    PaintProject project = makeProject(640, 480, QStringLiteral("Layers"));
    project.layers = {layerWith(QStringLiteral("Photo"), PngCodec::encode(noiseImage(640, 480, 3))),
                      layerWith(QStringLiteral("Paper"), PngCodec::encode(white)),
                      layerWith(QStringLiteral("Notes"), PngCodec::encode(text)),
                      layerWith(QStringLiteral("Empty"), std::nullopt)};
    ASSERT_TRUE(ProjectFileService::save(project, url(QStringLiteral("Layers.sablecrest"))).ok());

    const PaintProject saved = savedProject(QStringLiteral("Layers.sablecrest"));
    ASSERT_EQ(saved.layers.size(), project.layers.size());
    EXPECT_EQ(PackageTestSupport::withLayerPixelsCompared(saved, project).layers, project.layers);
    EXPECT_FALSE(saved.layers[3].bitmapPNGData);
    // At least a fifth smaller than the history's bytes; a mere copy of the PNG would fail this.
    EXPECT_LT(saved.layers[2].bitmapPNGData->size(), project.layers[2].bitmapPNGData->size() * 8 / 10)
        << "text is kept deflated with matches at a distance";
    EXPECT_LE(saved.layers[0].bitmapPNGData->size(), project.layers[0].bitmapPNGData->size()) << "noise never grows";
}

// A value that cannot be written, met after much of the text has gone into the file, fails the
// save with its own description and leaves the old package whole and no hidden folder.
TEST_F(ProjectFileServiceTest, AValueThatCannotBeWrittenMidwayLeavesTheOldPackage)
{
    ASSERT_TRUE(ProjectFileService::save(makeProject(8, 8, QStringLiteral("Old")), url(QStringLiteral("V.sablecrest"))).ok());
    const QStringList oldFiles = filesUnder(path(QStringLiteral("V.sablecrest")));
    const QByteArray oldJson = readAll(path(QStringLiteral("V.sablecrest/project.json")));

    // The large photo comes first so that much of its text is already written when the second
    // layer fails. JSON has no way to write NaN, which makes the opacity the value that cannot be
    // encoded.
    PaintProject project = makeProject(600, 1000, QStringLiteral("New"));
    PaintLayer broken = layerWith(QStringLiteral("Broken"), std::nullopt);
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    project.layers = {layerWith(QStringLiteral("Photo"), PngCodec::encode(noiseImage(600, 1000, 3))), broken};
    const Status saved = ProjectFileService::save(project, url(QStringLiteral("V.sablecrest")));
    ASSERT_FALSE(saved.ok());
    // The index counts from zero, so layers[1] is the broken layer and not the photo.
    EXPECT_TRUE(saved.error().contains(QStringLiteral("project.layers[1]"))) << saved.error().toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("V.sablecrest/project.json"))), oldJson);
    EXPECT_EQ(filesUnder(path(QStringLiteral("V.sablecrest"))), oldFiles);
    EXPECT_TRUE(hiddenEntries(folder.path()).isEmpty());
}

}
