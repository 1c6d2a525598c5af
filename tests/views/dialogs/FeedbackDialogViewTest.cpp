/*
 * Tests the feedback form from typing to the thank-you view, along with its counter and file size
 * texts. The fixture scripts the two steps a test can't leave to the machine, picking a file and
 * compressing it, while sending goes through the real FeedbackService to a local server whose
 * replies the tests queue beforehand. Compression stays pending until a test finishes its promise,
 * which makes the state in between observable. The window deletes itself when closed, so tests see
 * a close as the window pointer turning null.
 */
#include "views/dialogs/FeedbackDialogView.h"

#include "common/LocalHttpServer.h"
#include "services/online/FeedbackService.h"
#include "services/online/OnlineNetwork.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Several code points drawn as one character. The counter must give 1 for it, although the
// QString's own size is larger.
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👨‍👩‍👧

// Encodes a plain one-colour picture in memory, so the tests need no image file on disk.
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Saves a picture of the window in the temp folder for a person to look at. No test compares it
// with anything.
void saveGrab(QWidget* window, const char* name)
{
    QDir().mkpath(QDir::temp().filePath("sablecrest-grabs"));
    window->grab().save(QDir::temp().filePath(QStringLiteral("sablecrest-grabs/") + QLatin1String(name)));
}

// The form in its window, with the open panel and the compression scripted and the upload going
// to a server of the test's own.
class FeedbackDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be on before anything is sent, as the server is on this machine. TearDown turns
        // it off again, so the setting doesn't leak into other tests.
        OnlineNetwork::allowInsecureLoopbackForTesting(true);
        FeedbackDialogServices services;
        services.chooseImage = [this](QWidget*) { return pickedFile; };
        services.prepareAttachment = [this](const QString& path) {
            prepared.push_back(path);
            // Each pick gets a promise of its own. It is only started here, so the form stays in
            // its processing state until finishPreparing supplies the result.
            preparing = std::make_shared<QPromise<Result<FeedbackImageAttachment>>>();
            preparing->start();
            return preparing->future();
        };
        services.send = [this](const QString& text, const std::optional<FeedbackImageAttachment>& image) {
            // Only the address and the version texts are the test's own. The request and the
            // handling of the reply are the service's real code.
            FeedbackService::Configuration configuration;
            configuration.website = server.baseUrl();
            configuration.appVersion = QStringLiteral("2.0");
            configuration.systemVersion = QStringLiteral("Test Linux");
            return FeedbackService::send(text, image, configuration);
        };
        window = FeedbackDialogView::present(nullptr, std::move(services));
        view = window->findChild<FeedbackDialogView*>();
        ASSERT_TRUE(view);
    }

    void TearDown() override
    {
        // The pointer is null when the test has already closed the window, and deleting null does
        // nothing. Otherwise this removes the form while the server and the promise it may use
        // still exist.
        delete window.data();
        OnlineNetwork::allowInsecureLoopbackForTesting(false);
    }

    void finishPreparing(Result<FeedbackImageAttachment> result)
    {
        preparing->addResult(std::move(result));
        preparing->finish();
        // The form learns of the result through the event loop, not inside finish(), so its state
        // can be checked only after this wait.
        ASSERT_TRUE(waitUntil([&] { return !view->isProcessingImage(); }));
    }

    void type(const QString& text) { view->feedbackEditor()->setPlainText(text); }
    void pressSend() { QTest::mouseClick(view->sendButton(), Qt::LeftButton); }

    LocalHttpServer server;
    std::optional<QString> pickedFile = QStringLiteral("/pictures/Screen Shot.png");
    std::vector<QString> prepared;
    std::shared_ptr<QPromise<Result<FeedbackImageAttachment>>> preparing;
    QPointer<QWidget> window;
    // A plain pointer into the window. It dangles once the window is gone, so tests that close the
    // form use only window from then on.
    FeedbackDialogView* view = nullptr;
};

TEST(FeedbackDialogText, CounterAndFileSizes)
{
    EXPECT_EQ(FeedbackDialogView::counterText(0), "0 / 5,000");
    EXPECT_EQ(FeedbackDialogView::counterText(5001), "5001 / 5,000") << "no grouping in the count";
    // Units step by 1000 and the rounded figure picks the unit. 999'499 rounds to 999 KB, while
    // 999'500 would round to 1000 KB and so becomes 1.0 MB. Megabytes keep one decimal: 1'449'999
    // gives 1.4.
    const struct {
        qint64 bytes;
        const char* shown;
    } sizes[] = {{0, "0 bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1 KB"}, {245'400, "245 KB"},
                 {999'499, "999 KB"}, {999'500, "1.0 MB"}, {1'449'999, "1.4 MB"}, {1'500'000, "1.5 MB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(FeedbackDialogView::fileSizeText(s.bytes), QString::fromUtf8(s.shown)) << s.bytes;
}

TEST_F(FeedbackDialogTest, SendFollowsTheUntrimmedCountAndTheTrimmedText)
{
    EXPECT_EQ(window->windowTitle(), "Give Feedback");
    EXPECT_GE(window->width(), 500);
    EXPECT_GE(window->height(), 420);
    EXPECT_EQ(view->feedbackEditor()->placeholderText(), "What would make Sablecrest better for you?");
    // The counter's normal colour. The loop takes any other colour as the warning, without fixing
    // the exact shade of red.
    const QColor secondary = view->palette().color(QPalette::PlaceholderText);
    // Two rules meet here: the count is of the text as typed, and sending also needs something
    // left after trimming. Four blank characters count as 4 but can't be sent, and 5000 is the
    // last length that can.
    const struct {
        QString text;
        const char* counter;
        bool red;
        bool sendable;
    } cases[] = {
        {"", "0 / 5,000", false, false},
        {" \n\t\n", "4 / 5,000", false, false},
        {"Great app", "9 / 5,000", false, true},
        {family, "1 / 5,000", false, true},
        {QString(5000, 'a'), "5000 / 5,000", false, true},
        {QString(5001, 'a'), "5001 / 5,000", true, false},
        // The trimmed text would fit, but the count is of what is typed.
        {QString(4999, 'a') + "\n\n", "5001 / 5,000", true, false},
    };
    for (const auto& c : cases) {
        type(c.text);
        EXPECT_EQ(view->counter()->text(), QString::fromUtf8(c.counter));
        const QColor shown = view->counter()->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown != secondary, c.red) << c.counter;
        EXPECT_EQ(view->sendButton()->isEnabled(), c.sendable) << c.counter;
    }
}

TEST_F(FeedbackDialogTest, ASentFormTurnsIntoTheThankYouViewAndReturnCloses)
{
    // Queued before the click, so the reply is ready whenever the request arrives.
    server.enqueueJson(200, "{}");
    type("\n  Please add layer groups.  \n");
    saveGrab(window, "feedback-form.png");
    pressSend();
    EXPECT_TRUE(view->isSending());
    EXPECT_TRUE(view->sendingRow()->isVisibleTo(window));
    // The casts give the list one element type, as the controls are of different widget classes.
    for (QWidget* control : {static_cast<QWidget*>(view->feedbackEditor()), static_cast<QWidget*>(view->attachButton()),
                             static_cast<QWidget*>(view->cancelButton()), static_cast<QWidget*>(view->sendButton())})
        EXPECT_FALSE(control->isEnabled());
    // The form can only wait while it sends.
    QTest::keyClick(window, Qt::Key_Escape);
    window->close();
    // The pointer is tested first, because a window that did close would be deleted and
    // isVisible() would be called on null.
    EXPECT_TRUE(window && window->isVisible());

    ASSERT_TRUE(waitUntil([&] { return view->isSent(); }));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
    // The spaces and line breaks around the text are gone in what the server received.
    EXPECT_EQ(body["feedback"].toString(), "Please add layer groups.");
    EXPECT_FALSE(body.contains("image"));
    EXPECT_TRUE(view->confirmation()->isVisibleTo(window));
    EXPECT_TRUE(view->doneButton()->isDefault());
    saveGrab(window, "feedback-sent.png");

    // The key goes to the Done button, the default one by now, and the window is then deleted
    // through the event loop, hence the wait.
    QTest::keyClick(view->doneButton(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
}

TEST_F(FeedbackDialogTest, AFailedSendKeepsTextAndImageAndAnotherSendClearsTheError)
{
    // Replies are used in order: the first send gets the 503, the second the 201.
    server.enqueueJson(503, R"({"error":"Feedback is closed for maintenance."})");
    server.enqueueJson(201, "{}");
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    // The two names have different uses: the first is sent as the file name, the second is the one
    // shown in the form.
    const FeedbackImageAttachment attachment{jpeg(90, 60), "Screen-Shot.jpg", "Screen Shot.png"};
    finishPreparing(attachment);
    type("Crashes when I paste.");
    pressSend();
    ASSERT_TRUE(waitUntil([&] { return !view->isSending(); }));

    // The message is the one from the server's JSON, not a general text for status 503.
    EXPECT_EQ(view->errorText()->text(), "Feedback is closed for maintenance.");
    EXPECT_TRUE(view->errorText()->isVisibleTo(window));
    // The text comes from outside the program, so it must be shown as it is and never read as
    // markup.
    EXPECT_EQ(view->errorText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->feedbackEditor()->toPlainText(), "Crashes when I paste.");
    EXPECT_EQ(view->attachment(), attachment);
    EXPECT_FALSE(view->isSent());
    saveGrab(window, "feedback-error.png");

    pressSend();
    EXPECT_FALSE(view->errorText()->isVisibleTo(window)) << "the old error goes at once";
    ASSERT_TRUE(waitUntil([&] { return view->isSent(); }));
    // The last request is the second try. It must still carry the picture attached before the
    // first one, as nothing was picked again.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().back().body).object();
    EXPECT_EQ(QByteArray::fromBase64(body["image"].toObject()["content"].toString().toLatin1()), attachment.data);
    EXPECT_EQ(body["image"].toObject()["filename"].toString(), "Screen-Shot.jpg");
}

TEST_F(FeedbackDialogTest, AttachingShowsProgressThenTheImageOrTheError)
{
    type("With a picture");
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    ASSERT_EQ(prepared, std::vector<QString>{"/pictures/Screen Shot.png"});
    EXPECT_TRUE(view->isProcessingImage());
    EXPECT_FALSE(view->attachButton()->isEnabled());
    // There is text to send, so it is the unfinished picture alone that holds Send back.
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_TRUE(view->cancelButton()->isEnabled()) << "Cancel stays available while compressing";
    EXPECT_TRUE(view->feedbackEditor()->isEnabled());

    // A failure ends the processing state just as a result does: the button is usable again and
    // nothing is attached.
    finishPreparing(Failure{"That image could not be opened. Try a PNG, JPEG, HEIC, or another common image format."});
    EXPECT_EQ(view->errorText()->text(),
              "That image could not be opened. Try a PNG, JPEG, HEIC, or another common image format.");
    EXPECT_TRUE(view->attachButton()->isEnabled());
    EXPECT_FALSE(view->attachment());

    // Picking again clears the error; a prepared image shows its name, size and Remove.
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    EXPECT_FALSE(view->errorText()->isVisibleTo(window));
    const QByteArray bytes = jpeg(120, 80);
    // The tags in the name show that a file name is displayed letter for letter. In a rich text
    // label they would vanish and turn the word bold.
    finishPreparing(FeedbackImageAttachment{bytes, "photo.jpg", "holiday <b>photo</b>.png"});
    EXPECT_EQ(view->attachmentName()->text(), "holiday <b>photo</b>.png");
    EXPECT_EQ(view->attachmentName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->attachmentSize()->text(), "Compressed JPEG · " + FeedbackDialogView::fileSizeText(bytes.size()));
    EXPECT_TRUE(view->thumbnail()->isVisibleTo(window));
    saveGrab(window, "feedback-attachment.png");

    QTest::mouseClick(view->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(view->attachment());
    // Removing the picture brings the attach button back, which the next pick below relies on.
    EXPECT_TRUE(view->attachButton()->isVisibleTo(window));

    // Bytes that do not decode still show the name, the size and Remove, without a thumbnail.
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    finishPreparing(FeedbackImageAttachment{"not a jpeg", "x.jpg", "x.png"});
    EXPECT_FALSE(view->thumbnail()->isVisibleTo(window));
    EXPECT_EQ(view->attachmentName()->text(), "x.png");
    EXPECT_TRUE(view->removeButton()->isVisibleTo(window));
}

TEST_F(FeedbackDialogTest, CancelWhileCompressingClosesAndTheLateResultGoesNowhere)
{
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    // The fixture still holds the promise, so it can be finished after the window is gone. The
    // view pointer must not be used here.
    preparing->addResult(FeedbackImageAttachment{jpeg(4, 4), "a.jpg", "a.png"});
    preparing->finish();
    // The result reaches a watcher as a posted event: delivered now, it has had its chance to
    // reach the closed window, and must not.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(FeedbackDialogTest, EscapeClosesWhileEditing)
{
    type("Never mind");
    // Sent to the editor, which has the focus while typing, so Escape has to get past the text
    // field to close the form.
    QTest::keyClick(view->feedbackEditor(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    // Closing drops the typed text without sending it.
    EXPECT_TRUE(server.requests().isEmpty());
}

}
