#include "services/platform/ClipboardImageService.h"

#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "raster/RasterTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <climits>
#include <unistd.h>

namespace {

class ClipboardImageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        ASSERT_TRUE(cache.startsWith(QDir::tempPath())) << "tests must not touch the user's cache";
        QGuiApplication::clipboard()->clear();
    }
    PixelCache pixels;
    static QImage sample()
    {
        return RasterTest::generated(7, 5, [](int x, int y) { return QColor(x * 30, y * 40, 90, 255); });
    }
    static QByteArray encoded(const QImage& image, const char* format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
        return bytes;
    }
    // Another process of the program at the clipboard (the test helper's "clipboard" mode), over
    // the same cache folder, run to its end; what it printed.
    static QString otherProcess(const QString& what)
    {
        QProcess child;
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), {QStringLiteral("clipboard"), what});
        const bool finished = child.waitForFinished(30'000);
        EXPECT_TRUE(finished) << "the helper did not end within 30 s";
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ClipboardImageServiceTest, CopyThenPasteGivesTheSameBytesAndPosition)
{
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), QPointF(95, 12.5)));
    const std::optional<PastedImage> pasted = ClipboardImageService::pastedImage(pixels).value();
    ASSERT_TRUE(pasted);
    ASSERT_TRUE(ClipboardImageService::internalClipboard());
    EXPECT_EQ(pasted->pngData.bytes(), ClipboardImageService::internalClipboard()->image.pngData.bytes());
    EXPECT_EQ(*PngCodec::decode(pasted->pngData), sample());
    EXPECT_EQ(pasted->width, 7);
    EXPECT_EQ(pasted->height, 5);
    EXPECT_EQ(pasted->sourceX, 95);
    EXPECT_EQ(pasted->sourceY, 12.5);

    // The item offers every form other programs look for.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data(QStringLiteral("image/png")), pasted->pngData.bytes());
    EXPECT_EQ(ClipboardImageService::decodedMetadata(data->data(ClipboardImageService::metadataMimeType())),
              (ClipboardImageMetadata{95, 12.5}));
    const QImage tiff = QImage::fromData(data->data(QStringLiteral("image/tiff")), "tiff");
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_ARGB32_Premultiplied), sample());
    ASSERT_EQ(data->urls().size(), 1);
    QFile file(data->urls().front().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pasted->pngData.bytes());
}

// A copy costs its caller neither the compression nor the file: the PNG is made in the
// background (a reader that comes first makes it) and the file when a reader asks for its URL.
// What the readers get is what an encode at once gave.
TEST_F(ClipboardImageServiceTest, CopyMakesItsFormsWhenAskedForWithTheSameBytes)
{
    const QImage image = sample();
    ClipboardImageService::pruneTemporaryFiles();
    pixels.holdBackground(true);
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, image, QStringLiteral("Poster"), QPointF(3, 4)));
    const PngData copied = ClipboardImageService::internalClipboard()->image.pngData;
    EXPECT_FALSE(copied.isMade());
    const QDir folder(ClipboardImageService::temporaryFolder());
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                            ClipboardImageService::metadataMimeType(), QStringLiteral("text/uri-list")}));
    const QByteArray encoded = PngCodec::encode(image)->bytes();
    EXPECT_EQ(data->data(QStringLiteral("image/png")), encoded);
    EXPECT_TRUE(copied.isMade());
    ASSERT_EQ(data->urls().size(), 1);
    QFile file(data->urls().front().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encoded);
    EXPECT_EQ(data->urls(), data->urls()); // written once
    EXPECT_EQ(folder.entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
    pixels.holdBackground(false);
}

// A copy of a layer's pixels untouched (the whole canvas selected) is the layer's own value: no
// other value is compressed for it, and the clipboard's bytes are the layer's.
TEST_F(ClipboardImageServiceTest, ACopyOfALayersUntouchedPixelsIsTheLayersValue)
{
    const QImage layer = RasterTest::generated(1200, 900, [](int x, int y) { return QColor(x % 256, y % 256, 90, 255); });
    const PngData value = *pixels.encode(layer);
    const QImage decoded = *pixels.decode(value); // what a copy of the whole layer hands over
    pixels.holdBackground(true);
    const int pending = pixels.pendingCount();
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, decoded, QStringLiteral("Layer"), QPointF(0, 0)));
    const PngData copied = ClipboardImageService::internalClipboard()->image.pngData;
    EXPECT_TRUE(copied.sharesBufferWith(value));
    EXPECT_EQ(pixels.pendingCount(), pending);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), PngCodec::encode(layer)->bytes());
    pixels.holdBackground(false);
}

// Every process of the program prunes the folder of copies when it first touches the clipboard,
// and each copy's file when it writes one. The file a running process offers stays: a reader that
// got its URL earlier, or a paste as a file later, finds it. A process that has ended offers
// nothing any more: its file goes at the next prune.
TEST_F(ClipboardImageServiceTest, ACopysFileStaysWhileAnotherProcessUsesTheClipboard)
{
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), std::nullopt));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_EQ(data->urls().size(), 1);
    const QUrl offered = data->urls().front();
    const QByteArray bytes = PngCodec::encode(sample())->bytes();
    ASSERT_EQ(contents(offered.toLocalFile()), bytes);

    EXPECT_EQ(otherProcess(QStringLiteral("touch")), QStringLiteral("touched"));
    EXPECT_EQ(contents(offered.toLocalFile()), bytes) << "pruned by a process at its first touch";

    const QString endedCopy = otherProcess(QStringLiteral("offer"));
    EXPECT_EQ(contents(offered.toLocalFile()), bytes) << "pruned by a process as it wrote its copy";
    ASSERT_TRUE(QFileInfo::exists(endedCopy));
    EXPECT_EQ(QFileInfo(endedCopy).absolutePath(), ClipboardImageService::temporaryFolder());

    ClipboardImageService::pruneTemporaryFiles(QFileInfo(offered.toLocalFile()).fileName());
    EXPECT_FALSE(QFileInfo::exists(endedCopy)) << "the copy of a process that has ended";
    EXPECT_EQ(data->urls(), QList<QUrl>{offered});
    EXPECT_EQ(contents(offered.toLocalFile()), bytes);
}

// Which files a prune removes, by their names: the copies of this process (but the one named),
// those of processes that have ended, and PNG files whose name names no process. Copies of a
// running process stay, and so does anything that is not a PNG copy. A link is removed as a link:
// what it names, wherever that is, stays.
TEST_F(ClipboardImageServiceTest, PruningLeavesTheCopiesOfRunningProcessesAlone)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(sample().save(outside));

    const QString folder = ClipboardImageService::temporaryFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Names of a running process would outlast the test and fill the folder of the next ones.
    const auto cleanUp = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString running = QString::number(::getppid()); // waits for this test run to end
    const QString noProcess = QString::number(INT_MAX);   // past the largest process number there is
    struct Case {
        QString name;
        bool stays;
        bool link = false;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Poster-") + running + QLatin1Char('-') + uuid() + QStringLiteral(".png"), true},
        {QStringLiteral("a-b-") + running + QLatin1Char('-') + uuid() + QStringLiteral(".png"), true},
        {QStringLiteral("Poster-") + self + QLatin1Char('-') + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("Kept-") + self + QLatin1Char('-') + uuid() + QStringLiteral(".png"), true},
        {QStringLiteral("Poster-") + noProcess + QLatin1Char('-') + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("Poster-0-") + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("Poster-99999999999999999999-") + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("Poster-+") + running + QLatin1Char('-') + uuid() + QStringLiteral(".png"), false},
        {running + QLatin1Char('-') + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("Poster-") + running + QStringLiteral("-not-a-uuid.png"), false},
        {QStringLiteral("Poster-") + uuid() + QStringLiteral(".png"), false},
        {QStringLiteral("notes-") + running + QLatin1Char('-') + uuid() + QStringLiteral(".txt"), true},
        {QStringLiteral("Link-") + noProcess + QLatin1Char('-') + uuid() + QStringLiteral(".png"), false, true},
    };
    QString kept;
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + c.name;
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.name.startsWith(QLatin1String("Kept-")))
            kept = c.name;
    }

    ClipboardImageService::pruneTemporaryFiles(kept);
    for (const Case& c : cases) {
        const QFileInfo entry(folder + QLatin1Char('/') + c.name);
        EXPECT_EQ(entry.exists() || entry.isSymLink(), c.stays) << c.name.toStdString();
    }
    EXPECT_EQ(QImage(outside).convertToFormat(QImage::Format_ARGB32_Premultiplied), sample());
}

// A copy writes its file again, under the same name, when a reader asks for it after it has gone
// (removed by hand or by a program that cleans the cache), the folder with it or not.
TEST_F(ClipboardImageServiceTest, ACopyWritesItsFileAgainWhenItHasGone)
{
    const QByteArray bytes = PngCodec::encode(sample())->bytes();
    for (const bool folderGone : {false, true}) {
        SCOPED_TRACE(folderGone ? "folder gone" : "file gone");
        ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), std::nullopt));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_EQ(data->urls().size(), 1);
        const QUrl offered = data->urls().front();
        const QString path = offered.toLocalFile();
        ASSERT_TRUE(folderGone ? QDir(QFileInfo(path).path()).removeRecursively() : QFile::remove(path));

        EXPECT_EQ(data->urls(), QList<QUrl>{offered});
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions()
                      & (QFileDevice::ExeOther | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
    }
}

// A file that cannot be written when a reader asks for it gives no URL; the other forms stay.
TEST_F(ClipboardImageServiceTest, CopyWhoseFileCannotBeWrittenOffersNoURL)
{
    const QString folder = ClipboardImageService::temporaryFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder); // a file where the folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), std::nullopt));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(data->data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_EQ(data->data(QStringLiteral("image/png")), PngCodec::encode(sample())->bytes());
    EXPECT_TRUE(QFile::remove(folder));
}

TEST_F(ClipboardImageServiceTest, AnotherProgramsCopyDropsTheRememberedImage)
{
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), QPointF(1, 2)));
    QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
    const Result<std::optional<PastedImage>> pasted = ClipboardImageService::pastedImage(pixels);
    ASSERT_TRUE(pasted.ok());
    EXPECT_FALSE(pasted.value());
    EXPECT_FALSE(ClipboardImageService::internalClipboard());
}

TEST_F(ClipboardImageServiceTest, CopyWithoutOriginHasNoMetadata)
{
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), std::nullopt));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardImageService::metadataMimeType()));
    const std::optional<PastedImage> pasted = ClipboardImageService::pastedImage(pixels).value();
    ASSERT_TRUE(pasted);
    EXPECT_FALSE(pasted->sourceX);
    EXPECT_FALSE(pasted->sourceY);
}

TEST_F(ClipboardImageServiceTest, ReadsOtherProgramsBitmaps)
{
    struct Case {
        const char* name;
        std::function<QMimeData*()> item;
    };
    const QImage image = sample();
    const std::vector<Case> cases = {
        {"png with metadata", [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/png"), encoded(image, "png"));
             d->setData(ClipboardImageService::metadataMimeType(), QByteArray(R"({"sourceX":3,"sourceY":4})"));
             return d;
         }},
        {"webp only", [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/webp"), encoded(image, "webp"));
             return d;
         }},
        {"bmp", [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/bmp"), encoded(image, "bmp"));
             return d;
         }},
        {"damaged png before a good tiff", [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/png"), QByteArray("\x89PNG broken"));
             d->setData(QStringLiteral("image/tiff"), encoded(image, "tiff"));
             return d;
         }},
        {"in-process image", [&] {
             auto* d = new QMimeData;
             d->setImageData(image);
             return d;
         }},
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setMimeData(c.item());
        const Result<std::optional<PastedImage>> pasted = ClipboardImageService::pastedImage(pixels);
        ASSERT_TRUE(pasted.ok()) << c.name;
        ASSERT_TRUE(pasted.value()) << c.name;
        EXPECT_EQ(pasted.value()->width, 7) << c.name;
        EXPECT_EQ(pasted.value()->height, 5) << c.name;
        const QImage back = *PngCodec::decode(pasted.value()->pngData);
        if (std::string(c.name) != "webp only") { // lossy by default
            EXPECT_EQ(back, image) << c.name;
        }
        EXPECT_EQ(pasted.value()->sourceX.has_value(), std::string(c.name) == "png with metadata") << c.name;
    }
}

// SVG markup is drawn only through the vector import and its clean-up. Under any other image
// type the image plugins would recognise it by its content and draw it as it stands, reading
// the local file it names and skipping the size question: that form is not read.
TEST_F(ClipboardImageServiceTest, SvgMarkupUnderAnotherImageTypeIsNotRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(sample().save(picture));
    const QByteArray markup = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                              "width='10' height='10'><image width='10' height='10' xlink:href='"
        + QFile::encodeName(picture) + "'/></svg>";
    for (const char* type : {"image/x-unknown", "image/tiff", "image/svg", "image/SVG+XML", "image/bmp"}) {
        SCOPED_TRACE(type);
        auto* d = new QMimeData;
        d->setData(QString::fromLatin1(type), markup);
        QGuiApplication::clipboard()->setMimeData(d);
        const Result<std::optional<PastedImage>> pasted = ClipboardImageService::pastedImage(pixels);
        ASSERT_TRUE(pasted.ok()) << pasted.error().toStdString();
        EXPECT_FALSE(pasted.value());
    }

    // A real bitmap next to it is still found.
    auto* d = new QMimeData;
    d->setData(QStringLiteral("image/x-unknown"), markup);
    d->setData(QStringLiteral("image/bmp"), encoded(sample(), "bmp"));
    QGuiApplication::clipboard()->setMimeData(d);
    const std::optional<PastedImage> bitmap = ClipboardImageService::pastedImage(pixels).value();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(*PngCodec::decode(bitmap->pngData), sample());
}

TEST_F(ClipboardImageServiceTest, RefusesAnImagePastTheLimitBeforeDecodingIt)
{
    // A valid header claiming 40000 × 10 pixels is enough: nothing is decoded.
    QImage wide(40000, 1, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    auto* d = new QMimeData;
    d->setData(QStringLiteral("image/bmp"), encoded(wide, "bmp"));
    QGuiApplication::clipboard()->setMimeData(d);
    const Result<std::optional<PastedImage>> pasted = ClipboardImageService::pastedImage(pixels);
    ASSERT_FALSE(pasted.ok());
    EXPECT_TRUE(pasted.error().contains(QStringLiteral("too large")));
}

TEST_F(ClipboardImageServiceTest, MetadataNeedsBothNumbers)
{
    EXPECT_EQ(ClipboardImageService::decodedMetadata(ClipboardImageService::encodedMetadata({1.5, -2})),
              (ClipboardImageMetadata{1.5, -2}));
    EXPECT_EQ(ClipboardImageService::encodedMetadata({95, 40}), QByteArray(R"({"sourceX":95,"sourceY":40})"));
    for (const char* bad : {R"({"sourceX":1})", R"({"sourceX":"1","sourceY":2})", "[1,2]", "", "{"})
        EXPECT_FALSE(ClipboardImageService::decodedMetadata(QByteArray(bad))) << bad;
}

TEST_F(ClipboardImageServiceTest, SvgIsTakenFromTheSvgTypeOrFromText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    EXPECT_FALSE(ClipboardImageService::svgMarkup());

    // Text that holds "<svg" in any letter case is handed on as it is: whether it makes an image
    // is the vector import's to judge.
    QGuiApplication::clipboard()->setText(QStringLiteral("<SVG broken"));
    EXPECT_EQ(ClipboardImageService::svgMarkup(), QByteArray("<SVG broken"));

    // The SVG type comes before any text.
    auto* both = new QMimeData;
    both->setData(QStringLiteral("image/svg+xml"), QByteArray("<svg width='2' height='2'/>"));
    both->setText(QStringLiteral("<svg width='9' height='9'/>"));
    QGuiApplication::clipboard()->setMimeData(both);
    EXPECT_EQ(ClipboardImageService::svgMarkup(), QByteArray("<svg width='2' height='2'/>"));
}

// A paste looks for SVG markup first: a copy of this program's offers no text, and asking it for
// the text its URL would give makes the copy's bytes and writes its file, a layer's worth of
// compression on the window's thread for nothing.
TEST_F(ClipboardImageServiceTest, LookingForSvgMakesNothingOfAnImageCopied)
{
    ClipboardImageService::pruneTemporaryFiles();
    pixels.holdBackground(true);
    ASSERT_TRUE(ClipboardImageService::writePNGImage(pixels, sample(), QStringLiteral("Poster"), QPointF(0, 0)));
    EXPECT_FALSE(ClipboardImageService::svgMarkup());
    EXPECT_FALSE(ClipboardImageService::internalClipboard()->image.pngData.isMade());
    EXPECT_TRUE(QDir(ClipboardImageService::temporaryFolder()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
    pixels.holdBackground(false);
}

TEST_F(ClipboardImageServiceTest, TemporaryCopiesArePrivateCleanlyNamedAndPruned)
{
    EXPECT_EQ(ClipboardImageService::temporaryBaseName(QStringLiteral("a/b:c ")), QStringLiteral("a-b-c"));
    EXPECT_EQ(ClipboardImageService::temporaryBaseName(QStringLiteral("   ")), QStringLiteral("Selection"));
    EXPECT_EQ(ClipboardImageService::temporaryBaseName(QStringLiteral("../x\n\x01y")), QStringLiteral("..-x--y"));
    EXPECT_LE(ClipboardImageService::temporaryBaseName(QString(300, QLatin1Char('n'))).size(), 150);

    const PngData png = RasterTest::png(sample());
    const std::optional<QUrl> first = ClipboardImageService::writeTemporaryPNGFile(png, QStringLiteral("a/b"));
    const std::optional<QUrl> second = ClipboardImageService::writeTemporaryPNGFile(png, QStringLiteral("Poster"));
    ASSERT_TRUE(first && second);
    const QFileInfo file(second->toLocalFile());
    EXPECT_EQ(file.absolutePath(), ClipboardImageService::temporaryFolder());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Poster-")));
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (QFileDevice::ExeOther | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(first->toLocalFile())) << "older copies are removed";
    ClipboardImageService::pruneTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath()));
}

}
