#include "services/io/ProjectImageExportService.h"

#include "ExportTestSupport.h"
#include "models/codecs/JsonCodec.h"
#include "services/io/ProjectFileService.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace ExportTest;

namespace {

struct FormatCase {
    SaveFormat format;
    const char* extension;
    const char* contentFormat; // what QImageReader finds in the written bytes
    int tolerance;             // per channel, for lossy formats
    bool keepsTransparency;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.extension; }

class ExportFormatTest : public testing::TestWithParam<FormatCase> {
protected:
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
    const QColor left = back.image.pixelColor(4, 8);
    const QColor right = back.image.pixelColor(28, 8);
    EXPECT_NEAR(left.red(), 255, c.tolerance);
    EXPECT_NEAR(left.green(), 0, c.tolerance);
    EXPECT_NEAR(left.blue(), 0, c.tolerance);
    EXPECT_EQ(left.alpha(), 255);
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
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    ASSERT_TRUE(text.endsWith(tail)) << text.toStdString();
    const QString base64 = text.mid(head.size(), text.size() - head.size() - tail.size());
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
    PaintLayer hidden = RasterTest::layer(RasterTest::filled(32, 16, Qt::blue));
    hidden.isVisible = false;
    project.layers.push_back(hidden);
    const QString path = folder.filePath("hidden.bmp");
    ASSERT_TRUE(ProjectImageExportService::save(project, QUrl::fromLocalFile(path), SaveFormat::bmp).ok());
    const QImage back = decodeFile(path).image;
    EXPECT_EQ(back.pixel(4, 8), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(28, 8), qRgb(255, 255, 255));
}

class AtomicExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("kept.png");
        ASSERT_TRUE(writeFile(path, old));
    }

    void expectOldFileKept()
    {
        EXPECT_EQ(fileBytes(path), old);
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.png"});
    }

    QTemporaryDir folder;
    QString path;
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
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const Status status = ProjectImageExportService::save(halfRedProject(), QUrl::fromLocalFile(path), SaveFormat::png);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().startsWith("The file “kept.png” could not be saved: ")) << status.error().toStdString();
    expectOldFileKept();
}

TEST_F(AtomicExportTest, AFolderInTheWayIsNotReplaced)
{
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

TEST(ProjectImageExport, TheProjectFormatWritesAPackage)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath("Export.sablecrest"));
    const PaintProject project = halfRedProject();
    const Status status = ProjectImageExportService::save(project, url, SaveFormat::project);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir());
    const Result<QByteArray> json = ProjectFileService::readProjectData(url);
    ASSERT_TRUE(json.ok()) << json.error().toStdString();
    const Result<PaintProject> saved = JsonCodec::decodeProject(*json);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->layers, project.layers);
}
