/*
 * Takes images and requests into the program by drop, paste and dialog, and checks what reaches
 * the store. The fixture builds a model with window content and answers the SVG size question from
 * svgAnswer; the tests then send drag events or call the coordinator, and wait for the store or
 * the windows to change, since much of this work finishes after the call that began it. Where the
 * outcome is that nothing happens, there is no change to wait for, so those tests settle and look
 * at the state.
 */
#include "AppShellTestSupport.h"
#include "DropTestSupport.h"

#include "app/StandardWindowContent.h"
#include "common/HeldGate.h"
#include "common/LocalHttpServer.h"
#include "models/png/PngCodec.h"
#include "services/io/RegularFileReader.h"
#include "services/platform/ClipboardImageService.h"
#include "services/platform/InMemorySecretStore.h"
#include "services/online/OpenAIKeychainService.h"
#include "stores/GenerativeFillError.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"
#include "views/welcome/WelcomePanelView.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// Shares one temporary directory and one SVG size answer among the helpers below. A test changes
// svgAnswer to change what the size question returns, and shows a window before it asks for that
// window's content.
class OnlineAndDropFlows : public ShellTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since makeModel and panels belong to it; the window content
        // needs the coordinator that makeModel provides.
        ShellTest::SetUp();
        ASSERT_TRUE(files.isValid());
        makeModel();
        installStandardWindowContent(windows());
        // Captures this rather than the value, so a test that sets svgAnswer later, even to
        // nothing for a cancel, changes the next answer.
        panels->svgSizeAnswer = [this](const SVGSizeDialogState&) { return svgAnswer; };
        keys = apiKeys;
    }
    void TearDown() override
    {
        ShellTest::TearDown();
    }

    // Writes a file into the fixture's directory, replacing one of the same name, and returns its
    // full path. The QFile closes as it goes out of scope, so the bytes are on disk before the
    // caller uses the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // One opaque colour is enough, as the tests tell these images apart by size.
    QString writePNG(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 120, 220));
        return write(name, PngCodec::encode(image)->bytes());
    }
    // Its own size, 12 × 6, differs from the fixture's answer of 30 × 15, so the size of the
    // result shows which of the two was used.
    QString writeSVG(const QString& name)
    {
        return write(name, "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='6'><rect width='12' height='6'/></svg>");
    }

    // The editor window must be open, as the pointer is used unchecked; the result is null if the
    // central widget is of another type. The welcome helper below follows the same rule.
    EditorContentView* editorContent() { return qobject_cast<EditorContentView*>(windows().editorWindow()->centralWidget()); }
    WelcomePanelView* welcomePanel() { return qobject_cast<WelcomePanelView*>(windows().welcomeWindow()->centralWidget()); }

    // Removed together with the fixture, so paths from write stay good until the test ends.
    QTemporaryDir files;
    std::optional<SVGImportSizeResult> svgAnswer = SVGImportSizeResult{30, 15};
    std::shared_ptr<InMemorySecretStore> keys;
};

TEST_F(OnlineAndDropFlows, GenerativeFillOpensOnlyWithASelectionAndItsWorkGoesToTheStore)
{
    std::vector<QWidget*> shownOver;
    WindowCoordinator::GenerativeFillOperation generate;
    // Keeps the operation instead of running it, so the test can call it later, even after the
    // model has gone.
    windows().setGenerativeFillPresenter([&](QWidget* activeWindow, WindowCoordinator::GenerativeFillOperation work) {
        shownOver.push_back(activeWindow);
        generate = std::move(work);
    });
    QAction* command = windows().commands().generativeFill;

    PaintProject project = shellProject("Sky");
    open({project});
    windows().showEditorWindow(project.id);
    EXPECT_FALSE(command->isEnabled()) << "nothing selected to fill";
    // Calls the coordinator directly, past the disabled command, to show that it checks for a
    // selection itself.
    windows().showGenerativeFillDialog();
    settle();
    EXPECT_TRUE(shownOver.empty());

    project.isCanvasSelected = true;
    // project is a local copy, so the changed selection has to be written back before the command
    // can become enabled.
    store().setOpenProject(0, project);
    EXPECT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(shownOver.empty()) << "the window opens after the current event";
    settle();
    ASSERT_EQ(shownOver.size(), 1u);
    EXPECT_EQ(shownOver[0], windows().editorWindow());

    // Without a key the store refuses before anything is sent; the window shows the reason.
    const std::optional<Status> outcome = waitForFuture(generate(GenerativeFillRequest{"a cloud"}));
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), GenerativeFillError::missingAPIKey());

    // Once the coordinator is gone the work ends at once, without an error.
    model.reset();
    // The test still owns the operation here, though the coordinator that handed it out was
    // released with the model.
    const std::optional<Status> late = waitForFuture(generate(GenerativeFillRequest{"a cloud"}));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->ok());
}

TEST_F(OnlineAndDropFlows, TheFeedbackFormOpensOverTheEditorOnceAtATime)
{
    PaintProject project = shellProject("Notes");
    open({project});
    windows().showEditorWindow(project.id);
    int presented = 0;
    QWidget* parentSeen = nullptr;
    QWidget form;
    // Returns a form that lives on the test's stack and has no parent; the coordinator is expected
    // to report this same pointer as its feedback window.
    windows().setFeedbackPresenter([&](QWidget* parent) {
        ++presented;
        parentSeen = parent;
        form.show();
        return &form;
    });
    windows().showFeedbackDialog();
    EXPECT_EQ(presented, 0) << "after the current event";
    settle();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(parentSeen, windows().editorWindow());
    // The form is still showing, so this second request must not reach the presenter and the count
    // stays at 1.
    windows().showFeedbackDialog();
    settle();
    EXPECT_EQ(presented, 1) << "an open form is brought forward instead";
    EXPECT_EQ(windows().feedbackWindow(), &form);
}

TEST_F(OnlineAndDropFlows, TheRealFeedbackFormIsModalToTheEditorOnly)
{
    PaintProject project = shellProject("Notes");
    open({project});
    windows().showEditorWindow(project.id);
    windows().showFeedbackDialog();
    // The form opens after the current event, so its pointer is fetched only once the coordinator
    // reports it.
    ASSERT_TRUE(waitUntil([&] { return windows().feedbackWindow() != nullptr; }));
    QWidget* form = windows().feedbackWindow();
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    EXPECT_EQ(form->parentWidget(), windows().editorWindow());
    form->close();
    // Closing must also make the coordinator forget the form, which may take a few events; form is
    // not used again after this.
    EXPECT_TRUE(waitUntil([&] { return windows().feedbackWindow() == nullptr; }));
}

TEST_F(OnlineAndDropFlows, ImagesDroppedOnTheEditorArePastedAndOthersReportNoImage)
{
    PaintProject project = shellProject("Canvas"); // 32 × 24
    open({project});
    windows().showEditorWindow(project.id);
    EditorContentView* content = editorContent();
    ASSERT_TRUE(content);

    // A case with no pasted size expects the "no image found" message instead of a floating
    // selection.
    struct Case {
        const char* why;
        QString path;
        bool taken;
        std::optional<QSize> pasted;
    };
    const Case cases[] = {
        {"a PNG file", writePNG("photo.png", 10, 8), true, QSize(10, 8)},
        {"an SVG file asks for its size first", writeSVG("logo.svg"), true, QSize(30, 15)},
        {"a text file is taken as a file and holds no image", write("notes.txt", "words"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Puts back a neutral message, because the wait below takes any other text as the sign
        // that a drop without an image has been dealt with.
        store().setStatusMessage("Ready");
        const auto data = filesDrag({c.path});
        EXPECT_EQ(dropOn(content, *data), c.taken) << c.why;
        settle();
        const bool expectsImage = c.pasted.has_value();
        ASSERT_TRUE(waitUntil([&] {
            return expectsImage ? store().openProjects()[0].floatingSelection.has_value()
                                : store().statusMessage() != "Ready";
        })) << c.why;
        if (expectsImage) {
            const FloatingPixelSelection& floating = *store().openProjects()[0].floatingSelection;
            EXPECT_EQ(QSize(int(floating.width), int(floating.height)), *c.pasted) << c.why;
            // Without this the next case's wait would be met at once by the piece already
            // floating: the SVG case would then find 10 × 8 instead of 30 × 15.
            store().dropSelection();
        } else {
            EXPECT_EQ(store().statusMessage(), "Drop failed: no image found") << c.why;
        }
    }

    // A web address is never fetched: the drag is not taken at all.
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl("https://example.com/cat.png")});
    store().setStatusMessage("Ready");
    // Starts as true so that the check below passes only if dropOn has set it to false.
    bool entered = true;
    EXPECT_FALSE(dropOn(content, *web, &entered));
    EXPECT_FALSE(entered);
    settle();
    EXPECT_EQ(store().statusMessage(), "Ready");
}

// An image dropped on a project goes to that project, whatever happens before its file has been
// read: another tab clicked meanwhile gets nothing, and when the project is closed meanwhile no other
// project gets it either, and the user is told why, on the status line, or in an alert once no
// project is left to show a status line.
TEST_F(OnlineAndDropFlows, ADroppedImageGoesToTheProjectItWasDroppedOnOrIsRefusedOnceThatIsClosed)
{
    // The two closing cases differ in what remains: with Other still open the status line carries
    // the message, with no project left an alert does too.
    enum class Meanwhile { anotherTabClicked, itsTabClosed, theLastTabClosed };
    struct Case {
        const char* what;
        Meanwhile meanwhile;
    };
    const Case cases[] = {
        {"another tab clicked", Meanwhile::anotherTabClicked},
        {"its tab closed", Meanwhile::itsTabClosed},
        {"the last tab closed", Meanwhile::theLastTabClosed},
    };
    const QString closedMessage = QStringLiteral("Drop failed: the project it was dropped on has been closed");
    const QString image = writePNG("photo.png", 10, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new model for each case, so that projects, history and messages from the case
        // before do not count in this one.
        makeModel();
        installStandardWindowContent(windows());
        const PaintProject other = shellProject("Other");
        const PaintProject target = shellProject("Target");
        // Other is opened first where it is used, which makes it tab 0 for the click below. In the
        // last case it is never opened, so its index lookup further down comes back empty.
        if (c.meanwhile == Meanwhile::theLastTabClosed)
            open({target});
        else
            open({other, target});
        for (const PaintProject& project : store().openProjects())
            store().recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
        windows().showEditorWindow(target.id);
        // The dropped file is held before it is read, until what happens meanwhile has happened.
        const auto reading = std::make_shared<HeldGate>();
        // Atomic and shared: the hook sets it where the file is read while the test polls it here,
        // and the copies held by the hook keep both objects alive.
        const auto readingBegun = std::make_shared<std::atomic<bool>>(false);
        // Holds back only the dropped image; other files opened meanwhile pass straight through.
        // The hook blocks its caller until the gate opens.
        RegularFileReader::setBeforeOpeningForTesting([reading, readingBegun, image](const QString& path) {
            if (QFileInfo(path) != QFileInfo(image))
                return;
            *readingBegun = true;
            reading->wait();
        });
        runInsideEventLoop([&] {
            ASSERT_TRUE(dropOn(editorContent(), *filesDrag({image})));
            // Only once the read has reached the gate is the drop truly under way, so that the
            // click or the close falls between the drop and the read.
            ASSERT_TRUE(waitUntil([&] { return readingBegun->load(); }));
            switch (c.meanwhile) {
            case Meanwhile::anotherTabClicked:
                QTest::mouseClick(editorContent()->projectTabBar()->tab(0), Qt::LeftButton, {}, QPoint(4, 4));
                ASSERT_EQ(store().activeProjectID(), other.id);
                break;
            case Meanwhile::itsTabClosed:
            case Meanwhile::theLastTabClosed:
                // The answer is cleared again after closing, since one left unused would be given
                // to a later alert.
                panels->alertAnswers = {1}; // Don't Save, should it ask
                windows().closeProject(target.id);
                panels->alertAnswers.clear();
                ASSERT_FALSE(indexOfProject(store().openProjects(), target.id));
                break;
            }
            // Drops a possible question about unsaved work, so that the alerts counted below come
            // from the refused drop alone.
            panels->alerts.clear();
            reading->open();
            // Until the image is pasted somewhere, or refused.
            ASSERT_TRUE(waitUntil([&] {
                // Looks at all projects, not just the target: a paste into the wrong one also ends
                // the wait, and the check after it can then name the fault instead of a timeout.
                const std::vector<PaintProject>& projects = store().openProjects();
                return std::any_of(projects.begin(), projects.end(),
                                   [](const PaintProject& p) { return p.floatingSelection.has_value(); })
                       || store().statusMessage().startsWith("Drop failed") || store().statusMessage().startsWith("Paste");
            }));
            settle();
        });
        // A failed ASSERT in the lambda leaves the lambda only, so the gate may still be shut
        // here. Opening it again lets a waiting reader go on, and the hook is taken out before the
        // next case.
        reading->open();
        RegularFileReader::setBeforeOpeningForTesting({});
        // A gate that gave up waiting would have let the read run too early, and the case would
        // prove nothing about the order.
        EXPECT_FALSE(reading->timedOut());
        // Projects are looked up by ID because closing one shifts the positions of the others.
        const std::optional<int> targetIndex = indexOfProject(store().openProjects(), target.id);
        const std::optional<int> otherIndex = indexOfProject(store().openProjects(), other.id);
        if (otherIndex) {
            EXPECT_FALSE(store().openProjects()[size_t(*otherIndex)].floatingSelection) << "pasted into another project";
        }
        switch (c.meanwhile) {
        case Meanwhile::anotherTabClicked: {
            ASSERT_TRUE(targetIndex);
            const std::optional<FloatingPixelSelection>& floating =
                store().openProjects()[size_t(*targetIndex)].floatingSelection;
            EXPECT_TRUE(floating) << store().statusMessage().toStdString();
            if (floating) {
                EXPECT_EQ(QSize(int(floating->width), int(floating->height)), QSize(10, 8));
            }
            EXPECT_EQ(store().history(target.id).entries.back().title, QStringLiteral("Paste"));
            // In this case Other was made active by the click, so the paste itself must have
            // brought Target back to the front.
            EXPECT_EQ(store().activeProjectID(), target.id) << "the pasted image is shown in its project";
            EXPECT_TRUE(panels->alerts.empty());
            break;
        }
        case Meanwhile::itsTabClosed:
            EXPECT_EQ(store().openProjects().size(), 1u);
            EXPECT_EQ(store().statusMessage(), closedMessage);
            EXPECT_TRUE(panels->alerts.empty()) << "the status line says it";
            break;
        case Meanwhile::theLastTabClosed:
            EXPECT_TRUE(store().openProjects().empty());
            EXPECT_EQ(store().statusMessage(), closedMessage);
            ASSERT_EQ(panels->alerts.size(), 1u);
            EXPECT_EQ(panels->alerts[0].messageText, closedMessage);
            EXPECT_NE(windows().welcomeWindow(), nullptr);
            break;
        }
    }
}

// SVG markup dragged as plain text comes in as the vector import brings it: cleaned, and at
// the size the user answers in the size dialog, which opens with the markup's own size.
TEST_F(OnlineAndDropFlows, SVGTextDroppedOnTheEditorAsksItsSizeAndIsPasted)
{
    PaintProject project = shellProject("Canvas"); // 32 × 24
    open({project});
    windows().showEditorWindow(project.id);
    EditorContentView* content = editorContent();
    ASSERT_TRUE(content);
    std::vector<SVGSizeDialogState> asked;
    // Replaces the fixture's answer with one that also records the state it is asked with, so the
    // markup's own size can be checked.
    panels->svgSizeAnswer = [&](const SVGSizeDialogState& state) {
        asked.push_back(state);
        return svgAnswer;
    };

    // An external picture the markup names is never fetched: the clean-up removes it.
    const QString outside = writePNG("outside.png", 4, 4);
    const auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                 "width='12' height='6'><rect width='6' height='6' fill='#ff0000'/>"
                                 "<image x='6' width='6' height='6' xlink:href='%1'/></svg>")
                      .arg(QUrl::fromLocalFile(outside).toString()));
    bool entered = false;
    EXPECT_TRUE(dropOn(content, *text, &entered));
    EXPECT_TRUE(entered);
    ASSERT_TRUE(waitUntil([&] { return store().openProjects()[0].floatingSelection.has_value(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].naturalWidth, 12);
    EXPECT_EQ(asked[0].naturalHeight, 6);
    const FloatingPixelSelection& floating = *store().openProjects()[0].floatingSelection;
    EXPECT_EQ(QSize(int(floating.width), int(floating.height)), QSize(30, 15));
    const std::optional<QImage> pixels = PngCodec::decode(floating.pngData);
    ASSERT_TRUE(pixels);
    // From 12 × 6 to 30 × 15 is a factor of 2.5, so the red rectangle covers x 0 to 15 and the
    // picture would cover 15 to 30. Pixel (5, 7) lies in the first half and (25, 7) in the second,
    // which has to stay transparent.
    EXPECT_EQ(pixels->pixelColor(5, 7), QColor(255, 0, 0));
    EXPECT_EQ(pixels->pixelColor(25, 7).alpha(), 0) << "the external picture is not drawn";
}

TEST_F(OnlineAndDropFlows, ImagesDroppedOnTheWelcomeWindowBecomeNewProjects)
{
    windows().showWelcome();
    WelcomePanelView* panel = welcomePanel();
    ASSERT_TRUE(panel);

    // The outline shows only while a drag the panel takes is over it.
    const auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl("https://example.com/cat.png")});
    bool entered = true;
    EXPECT_FALSE(dropOn(panel, *web, &entered));
    EXPECT_FALSE(entered);
    EXPECT_FALSE(panel->isImageDropTargeted());
    // Text is taken, as it may be SVG markup; text that is not opens nothing.
    const auto text = std::make_unique<QMimeData>();
    text->setText("hello");
    EXPECT_TRUE(dropOn(panel, *text));
    settle();
    EXPECT_TRUE(store().openProjects().empty());
    EXPECT_NE(windows().welcomeWindow(), nullptr);
    // The text file comes first, so the panel has to look past it to find the image. The same data
    // serves for the hover here and for the real drop at the end.
    const auto png = filesDrag({write("readme.txt", "no image"), writePNG("poster.png", 40, 30)});
    // Sent by hand, without a drop, so that the outline can be checked while the drag is still
    // over the panel.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, png.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(panel->isImageDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(panel, &leave);
    EXPECT_FALSE(panel->isImageDropTargeted());

    // A cancelled size question leaves the welcome window as it was.
    svgAnswer = std::nullopt;
    EXPECT_TRUE(dropOn(panel, *filesDrag({writeSVG("icon.svg")})));
    // A cancelled import leaves no change to wait for, so the events are given two rounds to run
    // before the store is checked.
    settle();
    settle();
    EXPECT_TRUE(store().openProjects().empty());
    EXPECT_NE(windows().welcomeWindow(), nullptr);

    // Of several files the image file is opened, as a new project, and the editor replaces the welcome window.
    EXPECT_TRUE(dropOn(panel, *png));
    ASSERT_TRUE(waitUntil([&] { return store().openProjects().size() == 1; }));
    EXPECT_EQ(store().openProjects()[0].canvasWidth, 40);
    EXPECT_EQ(store().openProjects()[0].canvasHeight, 30);
    // Waited for separately, as the project may be in the store before the editor window has been
    // shown.
    ASSERT_TRUE(waitUntil([&] { return windows().editorWindow() != nullptr; }));
    EXPECT_EQ(windows().welcomeWindow(), nullptr);
    EXPECT_EQ(store().activeProjectID(), store().openProjects()[0].id);
}

}

namespace {

TEST_F(OnlineAndDropFlows, PasteTakesVectorDataFirstAndOurOwnCopyWithItsPosition)
{
    // Vector markup with only the welcome window open becomes a new project at the chosen size.
    windows().showWelcome();
    // Allocated without an owner because the clipboard takes ownership in setMimeData.
    auto* vector = new QMimeData;
    vector->setData("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='6'><rect width='12' height='6'/></svg>");
    QApplication::clipboard()->setMimeData(vector);
    windows().pasteImageFromClipboard();
    ASSERT_TRUE(waitUntil([&] { return store().openProjects().size() == 1; }));
    // The canvas has the size from svgAnswer, 30 × 15, and not the markup's own 12 × 6.
    EXPECT_EQ(store().openProjects()[0].canvasWidth, 30);
    EXPECT_EQ(store().openProjects()[0].canvasHeight, 15);

    // Pixels this program copied go back where they came from.
    QImage copied(4, 3, QImage::Format_ARGB32_Premultiplied);
    copied.fill(Qt::red);
    // The point goes onto the clipboard with the pixels. A 4 × 3 image from (7, 5) ends at (11,
    // 8), inside the 30 × 15 canvas, so it can return there unmoved.
    ASSERT_TRUE(ClipboardImageService::writePNGImage(store().pixels(), copied, "Copy", QPointF(7, 5)));
    windows().pasteImageFromClipboard();
    ASSERT_TRUE(waitUntil([&] { return store().openProjects()[0].floatingSelection.has_value(); }));
    const std::optional<PixelSelection>& placed = store().openProjects()[0].pixelSelection;
    ASSERT_TRUE(placed);
    EXPECT_EQ(QRectF(placed->x, placed->y, placed->width, placed->height), QRectF(7, 5, 4, 3));
    // The clipboard belongs to the whole application, so its content would otherwise still be
    // there for the tests that follow.
    QApplication::clipboard()->clear();
}

}
