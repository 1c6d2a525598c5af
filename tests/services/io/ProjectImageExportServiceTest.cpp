/*
 * Saves small projects through ProjectImageExportService into temporary folders, then reads the
 * written bytes back and compares pixels, content format, folder contents or error text. Many
 * tests start from halfRedProject, opaque red on the left and transparent on the right, so one
 * pixel from each side shows whether transparency was kept or flattened to white. A parameterised
 * suite covers the basics for nine formats, and a fixture with a file already in place covers
 * failed and successful replacement. Other tests look inside the SVG, PNG and project package
 * output, and the last one bounds the loss of lossy encoders.
 */
#include "services/io/ProjectImageExportService.h"

#include "ExportTestSupport.h"
#include "common/ReadOnlyDisk.h"
#include "PackageTestSupport.h"
#include "models/codecs/JsonCodec.h"
#include "models/png/PngCodec.h"
#include "services/io/ProjectFileService.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>

#include <unistd.h>

using namespace ExportTest;

namespace {

// One row of the parameterised test. The extension names the file and contentFormat is what the
// reader must report, and the two can differ: a "jpg" file reads back as "jpeg".
struct FormatCase {
    SaveFormat format;
    const char* extension;
    const char* contentFormat; // what QImageReader finds in the written bytes
    int tolerance;             // per channel, for lossy formats
    bool keepsTransparency;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.extension; }

class ExportFormatTest : public testing::TestWithParam<FormatCase> {
protected:
    // GoogleTest builds a new fixture for each case, so every format starts with an empty folder
    // and the listing at the end can expect exactly one file.
    QTemporaryDir folder;
};

}

TEST_P(ExportFormatTest, WritesTheFormatAtCanvasSizeWithTransparencyOnlyInPng)
{
    const FormatCase c = GetParam();
    const QString path = folder.filePath(QStringLiteral("image.") + c.extension);
    const Status status = ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(path), c.format);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();

    const Decoded back = decodeFile(path);
    ASSERT_FALSE(back.image.isNull());
    EXPECT_EQ(back.format, QByteArray(c.contentFormat));
    EXPECT_EQ(back.image.size(), QSize(32, 16));
    // The colour edge lies at x = 16. Columns 4 and 28 are each 12 pixels away from it, so blur
    // that a lossy encoder spreads around the edge does not disturb the samples.
    const QColor left = back.image.pixelColor(4, 8);
    const QColor right = back.image.pixelColor(28, 8);
    EXPECT_NEAR(left.red(), 255, c.tolerance);
    EXPECT_NEAR(left.green(), 0, c.tolerance);
    EXPECT_NEAR(left.blue(), 0, c.tolerance);
    EXPECT_EQ(left.alpha(), 255);
    // A fully transparent pixel has no meaningful colour, so only its alpha is checked. The
    // formats without transparency must show white there instead, within their tolerance.
    if (c.keepsTransparency) {
        EXPECT_EQ(right.alpha(), 0);
    } else {
        EXPECT_EQ(right.alpha(), 255);
        EXPECT_NEAR(right.red(), 255, c.tolerance);
        EXPECT_NEAR(right.green(), 255, c.tolerance);
        EXPECT_NEAR(right.blue(), 255, c.tolerance);
        EXPECT_FALSE(back.image.convertToFormat(QImage::Format_ARGB32).pixelColor(31, 0).alpha() < 255);
    }
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image.") + c.extension});
}

// GIF can demand tolerance 0 because the flattened picture has just two colours and fits its
// palette. The extension doubles as the test name suffix, so it must be unique per row and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NineFormats, ExportFormatTest,
    testing::Values(FormatCase{SaveFormat::png, "png", "png", 0, true},
                    FormatCase{SaveFormat::jpeg, "jpg", "jpeg", 8, false},
                    FormatCase{SaveFormat::heic, "heic", "heic", 12, false},
                    FormatCase{SaveFormat::webp, "webp", "webp", 12, false},
                    FormatCase{SaveFormat::tiff, "tiff", "tiff", 0, false},
                    FormatCase{SaveFormat::svg, "svg", "svg", 0, false},
                    FormatCase{SaveFormat::bmp, "bmp", "bmp", 0, false},
                    FormatCase{SaveFormat::gif, "gif", "gif", 0, false},
                    FormatCase{SaveFormat::jpeg2000, "jp2", "jp2", 8, false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.extension); });

TEST(ProjectImageExport, SvgWrapsAPngOfTheCanvasInFourLines)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("wrapped.svg");
    ASSERT_TRUE(ProjectImageExportService::save(halfRedProject(3, 2), QUrl::fromLocalFile(path), SaveFormat::svg).ok());
    const QString text = QString::fromUtf8(fileBytes(path));
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"3\" height=\"2\" viewBox=\"0 0 3 2\">\n"
        "  <image width=\"3\" height=\"2\" xlink:href=\"data:image/png;base64,");
    const QString tail = QStringLiteral("\"/>\n</svg>");
    // Both ends are asserted before the middle is cut out, since the length passed to mid() is
    // only right when head and tail are really present.
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    ASSERT_TRUE(text.endsWith(tail)) << text.toStdString();
    const QString base64 = text.mid(head.size(), text.size() - head.size() - tail.size());
    // The pattern needs at least one character and allows no line breaks within the data, which
    // keeps the image element on one line.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9+/]+=*$").match(base64).hasMatch());
    // The embedded PNG is the canvas flattened over white: x = 0 and 1 red (left of 1.5), x = 2 white.
    const QImage png = QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(3, 2));
    EXPECT_EQ(png.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(png.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(png.pixel(2, 1), qRgb(255, 255, 255));
}

TEST(ProjectImageExport, HiddenLayersAreLeftOut)
{
    QTemporaryDir folder;
    PaintProject project = halfRedProject();
    // The blue layer covers the whole 32 x 16 canvas. If it were drawn, the transparent right half
    // would turn blue whatever the layer order, so the white pixel at x = 28 proves it was
    // skipped.
    PaintLayer hidden = RasterTest::layer(RasterTest::filled(32, 16, Qt::blue));
    hidden.isVisible = false;
    project.layers.push_back(hidden);
    const QString path = folder.filePath("hidden.bmp");
    ASSERT_TRUE(ProjectImageExportService::save(project, QUrl::fromLocalFile(path), SaveFormat::bmp).ok());
    const QImage back = decodeFile(path).image;
    EXPECT_EQ(back.pixel(4, 8), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(28, 8), qRgb(255, 255, 255));
}

// Starts each test with an existing file at the export path, so a test can tell an untouched
// destination from a replaced or half-written one.
class AtomicExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // folder or file.
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("kept.png");
        ASSERT_TRUE(writeFile(path, old));
    }

    // Checks the content and also that kept.png is the only file, which catches temporary files
    // left by a failed save. Directories are not listed, so they would go unnoticed here.
    void expectOldFileKept()
    {
        EXPECT_EQ(fileBytes(path), old);
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.png"});
    }

    QTemporaryDir folder;
    QString path;
    // Deliberately not image data: a file that decodes afterwards can only have come from a new
    // export.
    const QByteArray old = "the previous export";
};

TEST_F(AtomicExportTest, AnEncodingFailureLeavesThePreviousFile)
{
    // A canvas past the size cap cannot be flattened.
    PaintProject tooWide = halfRedProject();
    tooWide.canvasWidth = 40000;
    const Status status = ProjectImageExportService::save(tooWide, QUrl::fromLocalFile(path), SaveFormat::png);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The image could not be encoded.");
    expectOldFileKept();
}

TEST_F(AtomicExportTest, AnUnwritableFolderLeavesThePreviousFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // Read and execute still allow the folder to be listed and entered, but no entry can be
    // created, renamed or removed in it.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const Status status = ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(path), SaveFormat::png);
    // Write permission comes back before any assertion, because a failing ASSERT returns at once
    // and QTemporaryDir could then not delete the folder's contents.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(status.ok());
    // Only the start is fixed; what follows the colon is the reason for the failure, whose wording
    // is left open.
    EXPECT_TRUE(status.error().startsWith("The file “kept.png” could not be saved: ")) << status.error().toStdString();
    expectOldFileKept();
}

// An export onto a read-only disk names that cause, whether it makes a file or replaces one.
TEST(ProjectImageExport, AReadOnlyDiskIsNamedAsTheCauseOfAFailedExport)
{
    if (!canMountReadOnlyDisks())
        GTEST_SKIP() << "this system gives a process no user and mount namespaces of its own";
    // The prepare strings are shell commands. "true" does nothing, so the export has to create its
    // file, while the echo commands leave an old file to be replaced.
    const struct {
        const char* file;
        const char* prepare;
    } cases[] = {
        {"image.png", "true"},
        {"image.png", "echo old > image.png"},
        {"image.jpg", "echo old > image.jpg"},
        {"image.sablecrest", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " after " << c.prepare);
        QTemporaryDir disk;
        ASSERT_TRUE(disk.isValid());
        const QString said = runHelperOnReadOnlyDisk(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), disk.path(),
                                                     QString::fromLatin1(c.prepare),
                                                     {QStringLiteral("image-export"), disk.filePath(c.file)});
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.file))) << said.toStdString();
        // The expected text comes from qt_error_string, so it follows the system's own wording for
        // EROFS instead of a hard-coded sentence.
        EXPECT_TRUE(said.contains(QStringLiteral(": ") + qt_error_string(EROFS))) << said.toStdString();
    }
}

TEST_F(AtomicExportTest, AFolderInTheWayIsNotReplaced)
{
    // A directory occupies the exact export path, so the save must fail and the directory must
    // still be there afterwards.
    const QString taken = folder.filePath("taken.png");
    ASSERT_TRUE(QDir().mkdir(taken));
    const Status status = ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(taken), SaveFormat::png);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

TEST_F(AtomicExportTest, ASuccessfulExportReplacesThePreviousFile)
{
    ASSERT_TRUE(ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(path), SaveFormat::png).ok());
    EXPECT_EQ(decodeFile(path).image.size(), QSize(32, 16));
}

TEST(ProjectImageExport, RefusesDestinationsThatAreNotLocalFiles)
{
    const Status status = ProjectImageExportService::save(halfRedProject(), QUrl("https://example.com/a.png"), SaveFormat::png);
    EXPECT_FALSE(status.ok());
}

// PNG and SVG exports are files the user keeps: the rendered pixels exactly, in the smallest
// colour type that holds them. The half-red canvas has two colours, transparent and red (white
// and red over white): a 1-bit palette, with transparency only where the canvas has it.
TEST(ProjectImageExport, PngAndSvgHoldTheRenderedPixelsInTheSmallestColourType)
{
    QTemporaryDir folder;
    // A width of 37 is no multiple of 8, so at one bit per pixel each row takes 5 bytes with 3
    // bits unused. That exercises the packing of the last byte in a row.
    const PaintProject project = halfRedProject(37, 16);
    const QString png = folder.filePath("a.png");
    const QString svg = folder.filePath("a.svg");
    ASSERT_TRUE(ProjectImageExportService::save(project, QUrl::fromLocalFile(png), SaveFormat::png).ok());
    ASSERT_TRUE(ProjectImageExportService::save(project, QUrl::fromLocalFile(svg), SaveFormat::svg).ok());
    const QString text = QString::fromUtf8(fileBytes(svg));
    const QString start = QStringLiteral("base64,");
    const qsizetype from = text.indexOf(start) + start.size();
    // Takes the text from just after "base64," up to the attribute's closing quote.
    const QByteArray embedded = QByteArray::fromBase64(text.mid(from, text.indexOf(u'"', from) - from).toLatin1());

    struct Written {
        const char* name;
        QByteArray bytes;
        QImage rendered;
        bool transparency;
    };
    // Each file is compared with the service's own rendering. Passing true to render gives the
    // version flattened over white, which is what the SVG embeds.
    const Written files[] = {{"png", fileBytes(png), ProjectImageExportService::render(project, false), true},
                             {"svg", embedded, ProjectImageExportService::render(project, true), false}};
    for (const Written& f : files) {
        SCOPED_TRACE(f.name);
        // The PNG signature takes 8 bytes and the IHDR chunk 25, together 33. Within them, width
        // starts at byte 16 and height at 20, which puts bit depth at 24 and colour type at 25.
        ASSERT_GT(f.bytes.size(), 33);
        EXPECT_EQ(int(f.bytes[24]), 1) << "bit depth";
        EXPECT_EQ(int(f.bytes[25]), 3) << "palette";
        EXPECT_EQ(f.bytes.contains("tRNS"), f.transparency);
        const std::optional<QImage> decoded = PngCodec::decode(PngData(f.bytes));
        ASSERT_TRUE(decoded.has_value());
        // QImage equality also compares the pixel format, so the rendering is converted before the
        // two are compared.
        EXPECT_TRUE(*decoded == f.rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(ProjectImageExport, TheProjectFormatWritesAPackage)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath("Export.sablecrest"));
    const PaintProject project = halfRedProject();
    const Status status = ProjectImageExportService::save(project, url, SaveFormat::project);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    // The project format produces a directory, not a single file, so it is read back through
    // ProjectFileService and JsonCodec instead of an image decoder.
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir());
    const Result<QByteArray> json = ProjectFileService::readProjectData(url);
    ASSERT_TRUE(json.ok()) << json.error().toStdString();
    const Result<PaintProject> saved = JsonCodec::decodeProject(*json);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(PackageTestSupport::withLayerPixelsCompared(*saved, project).layers, project.layers);
}

namespace {

// Opaque pictures each format must bring back within its normal loss: single pixels and
// small flat squares (where rate control has least to work with), a large flat area, and a
// photo-like picture of smooth gradients with fine detail.
struct RoundTripPicture {
    const char* name;
    int width;
    int height;
    std::function<QColor(int, int)> colour;
    // Only relaxes the limit for GIF; other formats ignore it.
    bool photoLike = false;
};

// Peak signal-to-noise ratio in decibels over all four channels; higher is closer, and identical
// images return 100 to avoid dividing by zero. With equal alpha, red, green and blue each off by 5
// give a mean of 75 / 4 = 18.75 and about 35.4, while 6 gives 27 and about 33.8. The loop follows
// the expected image's size, so callers must check that both sizes match first.
double psnr(const QImage& expected, const QImage& actual)
{
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
    double squared = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                squared += double(d) * d;
        }
    const double mse = squared / (4.0 * a.width() * a.height());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

}

TEST(ProjectImageExport, EveryFormatRoundTripsSmallFlatAndPhotoLikePicturesWithinItsNormalLoss)
{
    const QColor flat(0x33, 0x66, 0xcc);
    // The amplitudes keep channels inside 0 to 255: red stays within 27 to 227, green within 30 to
    // 150 and blue within 80 to 240.
    const auto photo = [](int x, int y) {
        return QColor(int(127 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03)), int(90 + 60 * std::sin((x + y) * 0.02)),
                      int(160 + 80 * std::cos(x * 0.013 - y * 0.021)));
    };
    const std::vector<RoundTripPicture> pictures = {
        {"1 x 1", 1, 1, [&](int, int) { return flat; }},
        {"2 x 2", 2, 2, [&](int, int) { return flat; }},
        {"16 x 16", 16, 16, [&](int, int) { return flat; }},
        {"flat 1200 x 900", 1200, 900, [&](int, int) { return flat; }},
        {"photo-like 320 x 240", 320, 240, photo, true},
    };
    // SVG is not in this list; its embedded PNG is compared pixel for pixel in an earlier test.
    const std::vector<std::pair<SaveFormat, const char*>> formats = {
        {SaveFormat::png, "png"},   {SaveFormat::jpeg, "jpg"}, {SaveFormat::heic, "heic"},
        {SaveFormat::webp, "webp"}, {SaveFormat::tiff, "tiff"}, {SaveFormat::bmp, "bmp"},
        {SaveFormat::gif, "gif"},   {SaveFormat::jpeg2000, "jp2"},
    };
    QTemporaryDir folder;
    for (const RoundTripPicture& picture : pictures) {
        PaintProject project = halfRedProject(picture.width, picture.height);
        const QImage pixels = RasterTest::generated(picture.width, picture.height, picture.colour);
        // Replaces the half-red layers, so the helper project contributes the canvas size but none
        // of its picture.
        project.layers = {RasterTest::layer(pixels)};
        for (const auto& [format, extension] : formats) {
            SCOPED_TRACE(std::string(picture.name) + " as " + extension);
            // The name depends only on the format, so from the second picture on each save
            // replaces the previous export.
            const QString path = folder.filePath(QStringLiteral("image.") + extension);
            const Status status = ProjectImageExportService::save(project, QUrl::fromLocalFile(path), format);
            ASSERT_TRUE(status.ok()) << status.error().toStdString();
            const Decoded back = decodeFile(path);
            ASSERT_EQ(back.image.size(), pixels.size());
            // GIF keeps 256 colours: a photo-like picture loses more there, by design.
            EXPECT_GE(psnr(pixels, back.image), format == SaveFormat::gif && picture.photoLike ? 28 : 35);
            // The limit of 256 pixels is 16 x 16, which lets in only the three small flat
            // pictures. Their green is 0x66, or 102, so 98 to 106 passes. The photo-like picture
            // must stay out, as its corner is not the flat colour.
            if (picture.width * picture.height <= 256) {
                EXPECT_LE(std::abs(back.image.pixelColor(0, 0).green() - flat.green()), 4) << "the colour itself";
            }
        }
    }
}
