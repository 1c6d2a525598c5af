/*
 * Checks how a picked picture becomes a JPEG attachment of at most 1,500,000 bytes with a
 * cleaned-up file name. The ladder of sides and qualities is tested with a fake encoder that only
 * returns chosen sizes, so each stopping rule can be reached without real compression. Other tests
 * run the real encoder and decode its output to check size, colour and proportions. The last one
 * goes through files on disk and the asynchronous form of prepare(), whose result is awaited
 * before it is examined.
 */
#include "services/online/FeedbackAttachmentService.h"

#include "common/LocalHttpServer.h"
#include "models/png/PngCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A camera-like picture: smooth gradients with per-pixel noise, fixed seed.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<int> red(width), blueByColumn(width);
    for (int x = 0; x < width; ++x) {
        // Red climbs from 30 to 209 across the picture: at x = 2000 of 4000 it is 30 + 90 = 120.
        // The columns are computed once because they are the same for every row.
        red[x] = 30 + 180 * x / width;
        blueByColumn[x] = 210 - 80 * x / width;
    }
    std::uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        // RGB32 stores one QRgb per pixel, so a row can be written directly, which is much faster
        // than setPixel() at 12 million pixels.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int green = 50 + 150 * y / height;
        const int blue = -80 * y / height;
        for (int x = 0; x < width; ++x) {
            // Unsigned overflow wraps by definition, so the noise is the same on each run and
            // platform.
            state = state * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are dropped.
            // Three separate groups of five bits then give each channel its own noise from -16 to
            // 15.
            const std::uint32_t n = state >> 8;
            const int r = red[x] + int(n & 31) - 16;
            const int g = green + int((n >> 5) & 31) - 16;
            const int b = blueByColumn[x] + blue + int((n >> 10) & 31) - 16;
            // With these gradients the sums stay inside 0 to 255, for example red from 14 to 224.
            // The clamp matters once a gradient or the noise is widened, since qRgb() keeps only
            // the low eight bits.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// The reader opens the buffer itself. Bytes that cannot be decoded give a null image of size 0 x
// 0, which the callers' size checks catch.
QImage decodedJpeg(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

TEST(FeedbackAttachmentNameTest, SafeNamesFromPickedFiles)
{
    // 79 letters, a space and a "b" make 81 characters, so the cut at 80 falls just after the
    // space.
    const QString eightyOne = QString(79, QLatin1Char('a')) + QStringLiteral(" b");
    // The folder and the last suffix go, inner dots and spaces become "-", and letters of any
    // script and "_" stay. Outer dashes are trimmed, and a name with nothing left gets the
    // default. The suffix is not part of the 80 characters.
    const struct {
        QString source;
        QString expected;
    } cases[] = {
        {QStringLiteral("Screen Shot 2024-05-01 at 10.22.33.png"), QStringLiteral("Screen-Shot-2024-05-01-at-10-22-33.jpg")},
        {QStringLiteral("---.png"), QStringLiteral("feedback-image.jpg")},
        {QStringLiteral("scan.final.png"), QStringLiteral("scan-final.jpg")},
        {QStringLiteral("/home/ana/Pictures/Café Müller_2.heic"), QStringLiteral("Café-Müller_2.jpg")},
        {QString::fromUtf8("Cafe\xCC\x81.png"), QString::fromUtf8("Cafe\xCC\x81.jpg")}, // a combining accent stays
        {QStringLiteral("Ωμέγα 東京.webp"), QStringLiteral("Ωμέγα-東京.jpg")},
        {QString::fromUtf8("\xF0\x9F\x8E\xA8 art.png"), QStringLiteral("art.jpg")}, // one "-" per emoji, trimmed
        {QString(120, QLatin1Char('x')) + QStringLiteral(".png"), QString(80, QLatin1Char('x')) + QStringLiteral(".jpg")},
        // Cut to 80 first, so the "-" left at the end is trimmed away.
        {eightyOne + QStringLiteral(".png"), QString(79, QLatin1Char('a')) + QStringLiteral(".jpg")},
        {QStringLiteral("photo"), QStringLiteral("photo.jpg")},
        {QString(), QStringLiteral("feedback-image.jpg")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackAttachmentService::attachmentFilename(c.source), c.expected) << c.source.toStdString();
}

// The ladder with an encoder whose output sizes the test decides.
struct Attempt {
    // The longest side allowed for the attempt, in pixels. It may be fractional, since a pass
    // takes three quarters of the side before it without rounding.
    double side;
    double quality;
    friend bool operator==(const Attempt&, const Attempt&) = default;
};

// The five attempts expected at one side, best quality first.
std::vector<Attempt> pass(double side)
{
    std::vector<Attempt> attempts;
    for (double quality : {0.82, 0.72, 0.62, 0.52, 0.42})
        attempts.push_back({side, quality});
    return attempts;
}

std::vector<Attempt> concat(std::initializer_list<std::vector<Attempt>> passes)
{
    std::vector<Attempt> all;
    for (const auto& p : passes)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FeedbackAttachmentLadderTest, QualityStepsThenSmallerSidesUntilTheResultFits)
{
    // Marks rows that must succeed. It is not an error text, so it cannot be confused with a real
    // outcome.
    const QString fitting = QStringLiteral("fits");
    // A ladder starts at 1800 or the image's longest side, whichever is smaller, and goes on at
    // 0.75 of it while that is large enough: 700 leads to 525, but 600 would lead to 450 and
    // stops. The first pass runs even for a 300 pixel image. The limit itself still fits. Attempts
    // count from 0, so index 7 is the third quality of the second pass.
    const struct {
        const char* what;
        QSize image;
        // The size of the attempt's output (by attempt index); negative: the encoder fails.
        std::function<qsizetype(size_t)> outputSize;
        std::vector<Attempt> expectedAttempts;
        QString expectedOutcome;
    } cases[] = {
        {"a photo that never fits", {4000, 3000}, [](size_t) { return qsizetype(1'500'001); },
         concat({pass(1800), pass(1350), pass(1012.5), pass(759.375), pass(569.53125)}),
         FeedbackAttachmentError::imageTooLarge()},
        {"exactly the limit at once", {4000, 3000}, [](size_t) { return qsizetype(1'500'000); }, {{1800, 0.82}}, fitting},
        {"fits at the second pass's third quality", {3000, 4000},
         [](size_t i) { return i == 7 ? qsizetype(900'000) : qsizetype(2'000'000); },
         concat({pass(1800), {{1350, 0.82}, {1350, 0.72}, {1350, 0.62}}}), fitting},
        {"failing encoder stops at once", {4000, 3000},
         [](size_t i) { return i == 2 ? qsizetype(-1) : qsizetype(2'000'000); }, {{1800, 0.82}, {1800, 0.72}, {1800, 0.62}},
         FeedbackAttachmentError::compressionFailed()},
        {"small image: one pass at its own size", {300, 200}, [](size_t) { return qsizetype(1'600'000); }, pass(300),
         FeedbackAttachmentError::imageTooLarge()},
        {"600 pixels: 450 is below the floor", {600, 400}, [](size_t) { return qsizetype(1'600'000); }, pass(600),
         FeedbackAttachmentError::imageTooLarge()},
        {"700 pixels: one more pass at 525", {400, 700}, [](size_t) { return qsizetype(1'600'000); },
         concat({pass(700), pass(525)}), FeedbackAttachmentError::imageTooLarge()},
    };
    for (const auto& c : cases) {
        // One bit per pixel keeps a 4000 x 3000 image at 1.5 MB instead of 48 MB.
        const QImage image(c.image, QImage::Format_Mono); // the fake encoder never looks at pixels
        std::vector<Attempt> attempts;
        const auto encoder = [&](const QImage& given, double side, double quality) -> std::optional<QByteArray> {
            // The encoder must receive the image at its original size; scaling to the given side
            // is its own task.
            EXPECT_EQ(given.size(), c.image);
            // Read before the attempt is added, so the first call asks for index 0.
            const qsizetype size = c.outputSize(attempts.size());
            attempts.push_back({side, quality});
            // A failed encoder is a different outcome from a result that is too big: the ladder
            // must stop at once and not try the next quality.
            if (size < 0)
                return std::nullopt;
            return QByteArray(size, 'j');
        };
        const Result<FeedbackImageAttachment> result
            = FeedbackAttachmentService::prepare(image, QStringLiteral("Holiday photo.HEIC"), encoder);
        EXPECT_EQ(attempts.size(), c.expectedAttempts.size()) << c.what;
        // The count check above does not end the test, so the loop covers only the attempts both
        // lists have.
        for (size_t i = 0; i < std::min(attempts.size(), c.expectedAttempts.size()); ++i) {
            // Compares with a tolerance of a few last-place units, so a side or quality reached by
            // arithmetic need not match bit for bit.
            EXPECT_DOUBLE_EQ(attempts[i].side, c.expectedAttempts[i].side) << c.what << " attempt " << i;
            EXPECT_DOUBLE_EQ(attempts[i].quality, c.expectedAttempts[i].quality) << c.what << " attempt " << i;
        }
        if (c.expectedOutcome == fitting) {
            ASSERT_TRUE(result) << c.what;
            EXPECT_LE(result->data.size(), 1'500'000) << c.what;
            EXPECT_EQ(result->filename, QStringLiteral("Holiday-photo.jpg"));
            EXPECT_EQ(result->originalFilename, QStringLiteral("Holiday photo.HEIC"));
        } else {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error(), c.expectedOutcome) << c.what;
        }
    }
}

TEST(FeedbackAttachmentJpegTest, TransparencyBecomesWhiteAndSmallImagesAreNeverEnlarged)
{
    // The left half stays transparent and the right half becomes opaque red. At alpha 255
    // premultiplied and plain colour values are equal, so the red can be written as it is.
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            image.setPixel(x, y, qRgba(220, 0, 0, 255));
    const Result<FeedbackImageAttachment> attachment = FeedbackAttachmentService::prepare(image, QStringLiteral("logo.png"));
    ASSERT_TRUE(attachment) << attachment.error().toStdString();
    EXPECT_EQ(attachment->filename, QStringLiteral("logo.jpg"));
    const QImage decoded = decodedJpeg(attachment->data);
    ASSERT_EQ(decoded.size(), QSize(200, 100));
    // Both samples lie 60 columns from the edge at x = 100, clear of its compression artefacts,
    // and the bounds leave room for JPEG loss. A transparent premultiplied pixel is all zero, so
    // merely dropping the alpha would show black here.
    const QColor formerlyTransparent = decoded.pixelColor(40, 50);
    EXPECT_GE(formerlyTransparent.red(), 245);
    EXPECT_GE(formerlyTransparent.green(), 245);
    EXPECT_GE(formerlyTransparent.blue(), 245);
    const QColor red = decoded.pixelColor(160, 50);
    EXPECT_GE(red.red(), 190);
    EXPECT_LE(red.green(), 40);
}

TEST(FeedbackAttachmentJpegTest, CameraSizedPhotoStartsAt1800PixelsAndFits)
{
    const QImage photo = photoLike(4000, 3000);
    std::vector<Attempt> attempts;
    // Passes each call on to the real encoder and only notes its arguments, so the ladder reacts
    // to true output sizes.
    const auto recording = [&](const QImage& image, double side, double quality) {
        attempts.push_back({side, quality});
        return FeedbackAttachmentService::jpegData(image, side, quality);
    };
    const Result<FeedbackImageAttachment> attachment = FeedbackAttachmentService::prepare(photo, QStringLiteral("IMG_0042.JPG"), recording);
    ASSERT_TRUE(attachment) << attachment.error().toStdString();
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts.front(), (Attempt{1800, 0.82}));
    EXPECT_LE(attachment->data.size(), 1'500'000);
    const QImage decoded = decodedJpeg(attachment->data);
    // The last attempt is the one that fitted, so its side determines the size of the decoded
    // picture.
    const QSize expected = FeedbackAttachmentService::targetSize({4000, 3000}, attempts.back().side);
    EXPECT_EQ(decoded.size(), expected);
    EXPECT_LE(decoded.width(), 1800);
    // Exact at 1800 x 1350, where both products are 5400. A second pass would round to 1350 x
    // 1013, giving 4050 against 4052, so this also depends on the first pass being enough.
    EXPECT_EQ(decoded.width() * 3, decoded.height() * 4);
}

TEST(FeedbackAttachmentJpegTest, TargetSizeRoundsHalvesAwayFromZeroAndNeverGrows)
{
    EXPECT_EQ(FeedbackAttachmentService::targetSize({4000, 3000}, 1800), QSize(1800, 1350));
    // 1012.5 is exact in binary and thus a true tie; rounding to even would give 1012.
    EXPECT_EQ(FeedbackAttachmentService::targetSize({4000, 3000}, 1012.5), QSize(1013, 759)); // 759.375
    EXPECT_EQ(FeedbackAttachmentService::targetSize({4000, 3000}, 569.53125), QSize(570, 427)); // 569.53, 427.15
    // The side is an upper bound, so a smaller image keeps its size.
    EXPECT_EQ(FeedbackAttachmentService::targetSize({200, 100}, 1800), QSize(200, 100));
    EXPECT_EQ(FeedbackAttachmentService::targetSize({10000, 3}, 1800), QSize(1800, 1)); // 0.54 rounds up to 1
}

TEST(FeedbackAttachmentFileTest, PreparesPickedFilesOffTheCallersThreadAndRefusesWhatIsNoImage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage art(64, 48, QImage::Format_ARGB32_Premultiplied);
    art.fill(QColor(20, 140, 60));
    const QString pngPath = folder.filePath(QStringLiteral("Drawing 1.png"));
    {
        // The inner scope closes the file, so its content is on disk before prepare() reads it
        // from another thread.
        QFile file(pngPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PngCodec::encode(art)->bytes());
    }
    const QString jpegPath = folder.filePath(QStringLiteral("camera.jpeg"));
    ASSERT_TRUE(photoLike(320, 240).save(jpegPath, "jpeg", 90));
    // Named like a PNG but holding text, so accepting files by suffix alone would be noticed.
    const QString fakePath = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(fakePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are notes, not a picture.\n");
    }

    // Two layers are checked: the optional is empty when no result came, and the Result inside it
    // holds the attachment or the error.
    const std::optional<Result<FeedbackImageAttachment>> png = waitForFuture(FeedbackAttachmentService::prepare(pngPath));
    ASSERT_TRUE(png && *png) << (png ? png->error().toStdString() : "no result");
    EXPECT_EQ(png->value().filename, QStringLiteral("Drawing-1.jpg"));
    EXPECT_EQ(png->value().originalFilename, QStringLiteral("Drawing 1.png"));
    EXPECT_EQ(decodedJpeg(png->value().data).size(), QSize(64, 48));

    const std::optional<Result<FeedbackImageAttachment>> jpeg = waitForFuture(FeedbackAttachmentService::prepare(jpegPath));
    ASSERT_TRUE(jpeg && *jpeg) << (jpeg ? jpeg->error().toStdString() : "no result");
    EXPECT_EQ(decodedJpeg(jpeg->value().data).size(), QSize(320, 240));

    // An SVG is drawn from its cleaned markup: the local picture it names stays out of what is sent.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString redPath = folder.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(red.save(redPath));
    const QString svgPath = folder.filePath(QStringLiteral("drawing.svg"));
    {
        QFile file(svgPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The linked red picture covers the whole blue rectangle, so if it were loaded, the centre
        // pixel tested below would be red.
        file.write("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' "
                   "height='30'><rect width='40' height='30' fill='#0000ff'/><image width='40' height='30' xlink:href='"
                   + QFile::encodeName(redPath) + "'/></svg>");
    }
    const std::optional<Result<FeedbackImageAttachment>> svg = waitForFuture(FeedbackAttachmentService::prepare(svgPath));
    ASSERT_TRUE(svg && *svg) << (svg ? svg->error().toStdString() : "no result");
    const QImage drawn = decodedJpeg(svg->value().data);
    ASSERT_EQ(drawn.size(), QSize(40, 30));
    EXPECT_GT(qBlue(drawn.pixel(20, 15)), 200);
    EXPECT_LT(qRed(drawn.pixel(20, 15)), 60);

    // A file that is no image and a path that does not exist must both end in the same message,
    // and the future must complete for either.
    for (const QString& path : {fakePath, folder.filePath(QStringLiteral("missing.jpg"))}) {
        const std::optional<Result<FeedbackImageAttachment>> refused = waitForFuture(FeedbackAttachmentService::prepare(path));
        ASSERT_TRUE(refused);
        ASSERT_FALSE(*refused);
        EXPECT_EQ(refused->error(),
                  QStringLiteral("That image could not be opened. Try a PNG, JPEG, HEIC, or another common image format."));
    }
}

}
