/*
 * Tests of the store's generative fill, run against a local HTTP server that plays the image
 * service. A test queues the server's answer, opens a project, runs the fill to its end and then
 * compares pixels, history, status line, usage events and the requests received. The answer has to
 * be queued before the fill starts. The fixture can also run a callback between the start of a
 * fill and the wait for its result, which is how changes during the wait are made.
 */
#include "common/LocalImageEditService.h"
#include "SelectionTestSupport.h"
#include "models/pixels/PixelCache.h"

#include "services/platform/InMemorySecretStore.h"
#include "raster/LayerRasterMasks.h"
#include "services/online/OnlineNetwork.h"
#include "services/online/OpenAIImageEditService.h"
#include "services/online/OpenAIKeychainService.h"
#include "stores/GenerativeFillError.h"
#include "stores/ProjectStore.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

#include <zlib.h>

using namespace RasterTest;
using namespace SelectionTest;

namespace {

// The server error test searches messages for the tail of this value, so the two have to change
// together.
const QString apiKey = QStringLiteral("sk-test-0123456789SECRET");

class GenerativeFillTest : public ::testing::Test {
protected:
    // A key is present by default; tests of a missing key remove it themselves.
    void SetUp() override { secrets->item = apiKey.toUtf8(); }

    void answerWith(const QImage& image) { answerWithBytes(png(image).bytes()); }

    // The bytes are wrapped as base64 without a check that they are an image, so a test can also
    // answer with other formats or with garbage.
    void answerWithBytes(const QByteArray& encoded)
    {
        server.enqueueJson(200, R"({"created": 1, "data": [{"b64_json": ")" + encoded.toBase64() + R"("}]})");
    }

    // Starts the fill, then runs whileWaiting before it waits for the future, so the callback sees
    // the store with the fill under way. If the wait gives no result, a Failure is returned
    // instead of reading an empty optional, and the test fails with that text.
    Status fill(const GenerativeFillRequest& request, const std::function<void()>& whileWaiting = {})
    {
        QFuture<Status> future = store.performGenerativeFill(request);
        if (whileWaiting)
            whileWaiting();
        std::optional<Status> status = waitForFuture(future);
        if (!status)
            return Failure{QStringLiteral("the fill did not finish")};
        return *status;
    }

    // A 40 × 40 red project with the rectangle (10, 10, 20, 20) selected, ellipse-shaped when asked.
    PaintProject redProject(bool ellipse)
    {
        PaintProject p = project(40, 40, {layer(QStringLiteral("Background"), filled(40, 40, Qt::red))});
        // The mask has the size of the selection's rectangle, 20 × 20, not that of the canvas.
        // Without a mask the whole rectangle is selected.
        p.pixelSelection = PixelSelection{
            10, 10, 20, 20, ellipse ? LayerRasterService::ellipseSelectionMask(store.pixels(), 20, 20) : std::nullopt};
        return p;
    }

    // Finds a project whichever tab is active. There is no reference to return for an unknown id,
    // so it throws, which ends the test as failed.
    const PaintProject& projectWithID(const QUuid& id)
    {
        for (const PaintProject& p : store.openProjects()) {
            if (p.id == id)
                return p;
        }
        throw std::runtime_error("project not open");
    }

    LocalImageEditService service;
    // A reference into service, so it has to be declared after it.
    LocalHttpServer& server = service.server;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::vector<AppAnalyticsEvent> events;
    // Declared after events and secrets: the callback writes to the one and the store is given the
    // other, and members are destroyed in reverse order, so the store goes first.
    ProjectStore store{false, {.questions = nullptr,
                               .usage = [this](AppAnalyticsEvent event, const AnalyticsData& data) {
                                   events.push_back(event);
                                   // Runs for each usage event in all tests of the fixture: a
                                   // prompt or other detail sent along with an event would fail
                                   // the test.
                                   EXPECT_TRUE(data.empty());
                               },
                               .apiKeys = secrets}};
    // The two requests differ only in the last flag. With false the answer stands for the
    // selection's rectangle; with true it stands for the whole canvas and the selection's part is
    // cut from it.
    const GenerativeFillRequest cutRequest{QStringLiteral("a blue lake"), GenerativeFillImageModel::gptImage1, false};
    const GenerativeFillRequest canvasRequest{QStringLiteral("a blue lake"), GenerativeFillImageModel::gptImage1, true};
};

TEST_F(GenerativeFillTest, MissingKeyIsReportedBeforeMissingSelectionAndNothingIsSent)
{
    open(store, project(10, 10, {layer(QStringLiteral("Background"), filled(10, 10, Qt::red))}));
    const QString statusBefore = store.statusMessage();
    EXPECT_FALSE(store.canGenerativeFill());

    // Now both the key and the selection are missing, so the error returned shows which is checked
    // first. Putting the key back brings out the second error.
    secrets->item.reset();
    Status status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), GenerativeFillError::missingAPIKey());

    secrets->item = apiKey.toUtf8();
    status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), GenerativeFillError::noSelection());

    // The caller gets these early refusals as the returned status; the status line keeps its text.
    // A repeated action differs here, as a later test shows.
    EXPECT_EQ(store.statusMessage(), statusBefore);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GenerativeFillTest, EllipticalSelectionChangesOnlyPixelsInsideTheEllipseInOneStep)
{
    const PaintProject p = redProject(true);
    open(store, p);
    ASSERT_TRUE(store.canGenerativeFill());
    // The answer is blue all over, so red left inside the rectangle can only come from the mask.
    answerWith(filled(20, 20, Qt::blue));

    const Status status = fill(cutRequest);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer ") + apiKey.toUtf8());
    const PaintProject& after = active(store);
    // The ellipse has its centre at (20, 20) and a radius of 10. The middle of pixel (12, 20) is
    // about 7.5 from the centre, so it is inside; the middle of pixel (10, 10) is 9.5 away on both
    // axes, about 13.4 in all, so it is outside.
    const QImage pixelsAfter = pixels(after.layers[0], after);
    EXPECT_EQ(at(pixelsAfter, 20, 20), blue);     // centre of the ellipse
    EXPECT_EQ(at(pixelsAfter, 12, 20), blue);     // inside, near its left edge
    EXPECT_EQ(at(pixelsAfter, 10, 10), red);      // corner of its rectangle, outside the ellipse
    EXPECT_EQ(at(pixelsAfter, 29, 29), red);
    EXPECT_EQ(at(pixelsAfter, 5, 20), red);       // outside the rectangle
    EXPECT_EQ(at(pixelsAfter, 35, 35), red);

    EXPECT_EQ(store.statusMessage(), QStringLiteral("Applied generative fill"));
    EXPECT_EQ(historyTitles(store, p.id), (QStringList{QStringLiteral("Open"), QStringLiteral("Generative Fill")}));
    EXPECT_EQ(store.history(p.id).entries.back().symbolName, QStringLiteral("sparkles"));
    EXPECT_EQ(events, std::vector<AppAnalyticsEvent>{AppAnalyticsEvent::generativeFillCompleted});
    ASSERT_TRUE(store.lastRepeatableAction().has_value());
    EXPECT_EQ(*store.lastRepeatableAction(), RepeatablePaintAction(RepeatablePaintActions::GenerativeFill{cutRequest}));

    // A single undo brings red back, so the fill was one step.
    store.undo(p.id);
    EXPECT_EQ(at(pixels(active(store).layers[0], active(store)), 20, 20), red);
}

TEST_F(GenerativeFillTest, SwitchingTabsWhileWaitingFillsTheProjectTheFillStartedIn)
{
    const PaintProject first = redProject(false);
    PaintProject second = project(40, 40, {layer(QStringLiteral("Other"), filled(40, 40, Qt::green))});
    // The second project has a selection of its own over its whole canvas, so a fill that went to
    // the active tab by mistake would find a place to land and change it.
    second.pixelSelection = PixelSelection{0, 0, 40, 40, std::nullopt};
    store.setOpenProjects({first, second});
    store.setActiveProjectID(first.id);
    store.recordHistory(first.id, QStringLiteral("Open"), QStringLiteral("doc"));
    store.recordHistory(second.id, QStringLiteral("Open"), QStringLiteral("doc"));
    answerWith(filled(20, 20, Qt::blue));

    const Status status = fill(cutRequest, [&] {
        EXPECT_EQ(store.statusMessage(), QStringLiteral("Generating fill..."));
        store.setActiveProjectID(second.id);
    });
    ASSERT_TRUE(status.ok()) << status.error().toStdString();

    // The callback had switched to the second project; finishing the fill makes the first one
    // active again.
    EXPECT_EQ(store.activeProjectID(), first.id);
    const PaintProject& filled1 = projectWithID(first.id);
    EXPECT_EQ(at(pixels(filled1.layers[0], filled1), 20, 20), blue);
    EXPECT_EQ(projectWithID(second.id), second);
    EXPECT_EQ(historyTitles(store, second.id), QStringList{QStringLiteral("Open")});
}

// Each case changes the project while the service works; the fill then ends in its error,
// says so in the status line and leaves the project as it is.
TEST_F(GenerativeFillTest, ChangesWhileWaitingEndInTheirErrorWithNothingApplied)
{
    struct Case {
        const char* name;
        std::function<void(ProjectStore&, const QUuid&)> change;
        QString error;
    };
    const std::vector<Case> cases = {
        {"project closed", [](ProjectStore& s, const QUuid&) { s.setOpenProjects({}); },
         GenerativeFillError::projectChanged()},
        {"layer locked",
         [](ProjectStore& s, const QUuid&) {
             PaintProject p = s.openProjects()[0];
             p.layers[0].isLocked = true;
             s.setOpenProject(0, p);
         },
         GenerativeFillError::layerLocked()},
        {"canvas shrunk away from the selection",
         [](ProjectStore& s, const QUuid&) {
             // The selection starts at (10, 10), so a canvas of 8 × 8 has no pixel in common with
             // it and the answer has nowhere to go.
             PaintProject p = s.openProjects()[0];
             p.canvasWidth = 8;
             p.canvasHeight = 8;
             s.setOpenProject(0, p);
         },
         GenerativeFillError::applyFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintProject p = redProject(false);
        p.floatingSelection = FloatingPixelSelection{png(filled(5, 5, Qt::green)), 5, 5, p.layers[0].id};
        open(store, p);
        answerWith(filled(20, 20, Qt::blue));
        // A copy taken right after the change. The comparison has to be with this and not with p,
        // since the change itself already made the project differ from p. It stays empty when the
        // project was closed.
        std::optional<PaintProject> changed;
        const Status status = fill(canvasRequest, [&] {
            c.change(store, p.id);
            if (!store.openProjects().empty())
                changed = store.openProjects()[0];
        });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
        EXPECT_EQ(store.statusMessage(), GenerativeFillError::failedStatus(c.error));
        if (changed) {
            // The floating pixels in particular survive a failed apply.
            EXPECT_EQ(store.openProjects()[0], *changed);
            EXPECT_EQ(historyTitles(store, p.id), QStringList{QStringLiteral("Open")});
        }
        // The store and the event list are shared by the cases, so a completed fill in one of them
        // would also show in those after it.
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(store.lastRepeatableAction().has_value());
    }
}

TEST_F(GenerativeFillTest, ServerErrorEndsInTheFailedStatusWithoutTheKey)
{
    const PaintProject p = redProject(false);
    open(store, p);
    // The server's message repeats the whole key, so the checks below fail if its text is passed
    // on unaltered.
    server.enqueueJson(401, R"({"error": {"message": "Incorrect API key provided: )" + apiKey.toUtf8() + R"("}})");

    const Status status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Generative fill failed: ")))
        << store.statusMessage().toStdString();
    EXPECT_EQ(store.statusMessage(), GenerativeFillError::failedStatus(status.error()));
    EXPECT_FALSE(store.statusMessage().contains(QStringLiteral("0123456789SECRET")));
    EXPECT_FALSE(status.error().contains(QStringLiteral("0123456789SECRET")));
    EXPECT_EQ(active(store), p);
    EXPECT_EQ(historyTitles(store, p.id), QStringList{QStringLiteral("Open")});
}

TEST_F(GenerativeFillTest, LockedLayerIsRefusedBeforeAnythingIsSent)
{
    PaintProject p = redProject(false);
    p.layers[0].isLocked = true;
    open(store, p);
    // No answer is queued: the refusal has to come from a check made before sending.
    const Status status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), GenerativeFillError::layerLocked());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(active(store), p);
}

// The whole canvas went out; the service answered at twice the size. The selection's part of
// the picture is its top-left quarter, green; cut unscaled it would be blue.
TEST_F(GenerativeFillTest, AnswerOfAnotherSizeIsScaledToTheCanvasBeforeTheCut)
{
    PaintProject p = project(40, 40, {layer(QStringLiteral("Background"), filled(40, 40, Qt::red))});
    p.pixelSelection = PixelSelection{0, 0, 20, 20, std::nullopt};
    open(store, p);
    // Green covers x and y from 0 to 39 of 80. Halved to the canvas size that is 0 to 19, exactly
    // the selection.
    answerWith(generated(80, 80, [](int x, int y) { return x < 40 && y < 40 ? QColor(Qt::green) : QColor(Qt::blue); }));

    const Status status = fill(canvasRequest);
    ASSERT_TRUE(status.ok()) << status.error().toStdString();

    const PaintProject& after = active(store);
    const QImage result = pixels(after.layers[0], after);
    EXPECT_EQ(at(result, 0, 0), green);
    EXPECT_EQ(at(result, 19, 19), green);
    EXPECT_EQ(at(result, 10, 0), green);
    // The scaled answer is blue here, but the pixel lies just outside the selection and keeps its
    // red.
    EXPECT_EQ(at(result, 20, 20), red);
    EXPECT_EQ(after.pixelSelection, p.pixelSelection);
}

}

namespace {

TEST_F(GenerativeFillTest, RepeatLastActionSendsTheSameRequestAgainAsANewStep)
{
    const PaintProject p = redProject(true);
    open(store, p);
    answerWith(filled(20, 20, Qt::blue));
    ASSERT_TRUE(fill(cutRequest).ok());
    ASSERT_EQ(server.requests().size(), 1);

    // Another colour than the first answer, so the pixel checked below shows that the second
    // answer was placed.
    answerWith(filled(20, 20, Qt::green));
    store.repeatLastAction();
    // repeatLastAction hands back no future, so the test waits for the history to reach three
    // steps: the opening, the first fill and the repeated one.
    ASSERT_TRUE(waitUntil([&] { return store.history(p.id).entries.size() == 3; }));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].body.contains(cutRequest.prompt.toUtf8()));
    const PaintProject& after = active(store);
    EXPECT_EQ(at(pixels(after.layers[0], after), 20, 20), (RasterTest::Rgba{0, 255, 0, 255}));
    EXPECT_EQ(historyTitles(store, p.id),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Generative Fill"), QStringLiteral("Generative Fill")}));
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Applied generative fill"));
}

}

namespace {

// A replayed fill has no dialog to show its error: every refusal, also the ones found before
// anything is sent, ends in the status line.
TEST_F(GenerativeFillTest, RepeatLastActionReportsAnEarlyRefusalInTheStatusLine)
{
    struct Case {
        const char* name;
        std::function<void(PaintProject&)> change;
        QString error;
    };
    const std::vector<Case> cases = {
        {"no key", [this](PaintProject&) { secrets->item.reset(); }, GenerativeFillError::missingAPIKey()},
        {"no selection", [](PaintProject& p) { p.pixelSelection.reset(); }, GenerativeFillError::noSelection()},
        {"locked layer", [](PaintProject& p) { p.layers[0].isLocked = true; }, GenerativeFillError::layerLocked()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The first case removes the key, and the fill below needs it to succeed.
        secrets->item = apiKey.toUtf8();
        PaintProject p = redProject(false);
        open(store, p);
        answerWith(filled(20, 20, Qt::blue));
        ASSERT_TRUE(fill(cutRequest).ok());
        // The server keeps its requests from one case to the next, so the count is taken here and
        // compared after the repeat.
        const qsizetype sent = server.requests().size();

        // The obstacle is added only after a fill has succeeded, because the repeat needs a
        // completed fill to replay.
        PaintProject changed = active(store);
        k.change(changed);
        store.setOpenProject(*store.activeIndex(), changed);
        // A known text, so that the check below cannot pass on a message left over from an earlier
        // case.
        store.setStatusMessage(QStringLiteral("before"));
        store.repeatLastAction();
        // Checked without waiting: an early refusal must be in the status line by the time
        // repeatLastAction returns.
        EXPECT_EQ(store.statusMessage(), GenerativeFillError::failedStatus(k.error));
        EXPECT_EQ(server.requests().size(), sent) << "nothing is sent";
    }
}

}

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A format that Qt has no writer for fails here, under its own name, and not later as a
    // puzzling fill error.
    EXPECT_TRUE(image.save(&buffer, format, 100)) << format; // 100: lossless WebP
    return bytes;
}

// The answer is read as any image file would be: other formats than PNG are placed, and a
// picture past the size limits is refused from its header.
TEST_F(GenerativeFillTest, AnswerInAnotherImageFormatIsPlacedAndAnOversizedOneRefused)
{
    for (const char* format : {"BMP", "TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        const PaintProject p = redProject(false);
        open(store, p);
        answerWithBytes(encoded(filled(20, 20, Qt::blue), format));
        const Status status = fill(cutRequest);
        ASSERT_TRUE(status.ok()) << status.error().toStdString();
        EXPECT_EQ(at(pixels(active(store).layers[0], active(store)), 20, 20), blue);
        EXPECT_EQ(at(pixels(active(store).layers[0], active(store)), 5, 5), red);
    }

    // A PNG header declaring 60000 × 60000 pixels, with no pixels behind it.
    QByteArray huge = png(filled(2, 2, Qt::blue)).bytes();
    // PNG stores its numbers with the high byte first.
    const quint32 side = qToBigEndian(quint32(60000));
    std::memcpy(huge.data() + 16, &side, 4); // IHDR width
    std::memcpy(huge.data() + 20, &side, 4); // IHDR height
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right behind them at 12 + 17 = 29. It is made anew because a reader could otherwise
    // reject the header as damaged before it looks at the size.
    const quint32 crc = qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17)));
    std::memcpy(huge.data() + 29, &crc, 4);
    const PaintProject p = redProject(false);
    open(store, p);
    answerWithBytes(huge);
    const Status status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    // The error must differ from the one for bytes that are no image, which the garbage answer
    // below gives.
    EXPECT_NE(status.error(), GenerativeFillError::invalidGeneratedImage()) << "refused for its size";
    EXPECT_EQ(active(store), p);

    open(store, p);
    answerWithBytes(QByteArray("not an image at all"));
    const Status garbage = fill(cutRequest);
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error(), GenerativeFillError::invalidGeneratedImage());
}

}

// The answer is stored as an edit of the rows of the selection: on a layer large enough for it
// to be stored at once and compressed in the background, and on a small one, the stored bytes
// hold the layer with the selection's rectangle replaced by the answer.
TEST_F(GenerativeFillTest, TheAnswerIsStoredAsAnEditOfTheSelectedRows)
{
    for (const QSize size : {QSize(1024, 2048), QSize(40, 40)}) {
        const bool large = size.width() == 1024;
        SCOPED_TRACE(large ? "large" : "small");
        const QImage before = generated(size.width(), size.height(), [](int x, int y) {
            return QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256);
        });
        PaintProject p = project(size.width(), size.height(), {layer(QStringLiteral("Background"), before)});
        // For 40 × 40 this is the rectangle at (10, 2) of 20 × 36; for 1024 × 2048, with integer
        // division, the one at (256, 102) of 512 × 1843. Pixels remain on all four sides, so the
        // comparison also covers what the edit must leave alone, in the selected rows as well as
        // above and below them.
        const QRect selected(size.width() / 4, size.height() / 20, size.width() / 2, size.height() * 9 / 10);
        p.pixelSelection = PixelSelection{double(selected.x()), double(selected.y()), double(selected.width()),
                                          double(selected.height()), std::nullopt};
        open(store, p);
        ASSERT_TRUE(store.pixels().decode(*p.layers[0].bitmapPNGData));
        answerWith(filled(selected.width(), selected.height(), Qt::blue));

        store.pixels().holdBackground(true); // the bytes are still to be made when looked at below
        const Status status = fill(cutRequest);
        ASSERT_TRUE(status.ok()) << status.error().toStdString();
        // Taken before the wait for the background, so isMade tells whether the fill itself had
        // already produced the bytes.
        const PngData stored = *active(store).layers[0].bitmapPNGData;
        EXPECT_EQ(stored.isMade(), !large) << "a large change is compressed in the background";
        // Comparing QImages takes the format into account, so the expected picture is converted
        // before it is painted on.
        QImage expected = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The painter is a temporary and ends with this statement, so the painting is finished
        // before expected is compared.
        QPainter(&expected).fillRect(selected, Qt::blue);
        store.pixels().waitForBackground();
        // Decoding starts from a new PngData made of the bytes alone, so it is the stored bytes
        // that are tested and not the object they came from.
        EXPECT_EQ(*PngCodec::decode(PngData(stored.bytes())), expected);
    }
}

// A layer whose bytes do not decode keeps them: the answer is not applied, no step is made, and
// the status line says why.
TEST_F(GenerativeFillTest, AnAnswerForALayerThatDoesNotDecodeSaysWhyAndStoresNothing)
{
    PaintProject p = redProject(false);
    // The layer is swapped before the project is opened, so p holds the unreadable bytes too and
    // serves as the expected state below.
    p.layers[0].bitmapPNGData = undecodableLayer().bitmapPNGData;
    open(store, p);
    answerWith(filled(20, 20, Qt::blue));

    const Status status = fill(cutRequest);
    ASSERT_FALSE(status.ok());
    // applyFailed takes the reason here; the shrunken canvas case above expects it without one.
    EXPECT_EQ(store.statusMessage(),
              GenerativeFillError::failedStatus(GenerativeFillError::applyFailed(QStringLiteral("the layer's pixels could not be read"))));
    EXPECT_EQ(active(store).layers, p.layers);
    EXPECT_EQ(historyTitles(store, p.id), QStringList{QStringLiteral("Open")});
}
