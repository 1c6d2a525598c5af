/*
 * Drives the generative fill window through its real widgets, while a scripted operation takes the
 * place of the fill, so a test decides the outcome and the moment it arrives. The fixture opens a
 * window through the service, finds the view inside it and works it with text, clicks and keys.
 * The operation records the request and returns a future that stays pending until the test
 * finishes it. A closed window deletes itself, so the tests hold it by a guarded pointer and wait
 * for that to become null. Opening must come before any use of the view, and a press of Generate
 * before finishing.
 */
#include "common/EventLoopWait.h"
#include "views/dialogs/GenerativeFillDialogService.h"
#include "views/dialogs/GenerativeFillDialogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Several passes are made because handling one event can post another. It returns whether or not
// anything was pending, so it also suits checks that nothing happened.
void pump()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A Generate operation whose outcome the test decides: every request is kept, and the running
// one ends when the test finishes it.
struct ScriptedGenerate {
    // Requests stay in the order they were made; the count shows whether a press reached the
    // operation at all.
    std::vector<GenerativeFillRequest> requests;
    // Holds the latest request's promise only. Another request replaces it, and a promise
    // destroyed before it finished cancels its future.
    std::shared_ptr<QPromise<Status>> running;

    // The returned function captures this object by pointer, so the object must stay in place for
    // as long as a window may call it.
    GenerativeFillDialogView::Generate operation()
    {
        return [this](const GenerativeFillRequest& request) {
            requests.push_back(request);
            running = std::make_shared<QPromise<Status>>();
            running->start();
            return running->future();
        };
    }
    // Needs an earlier request, since the promise is created there. The result is added before
    // finishing because a finished future takes no more results.
    void finish(Status status)
    {
        running->addResult(std::move(status));
        running->finish();
    }
};

class GenerativeFillDialogTest : public ::testing::Test {
protected:
    // If the window already deleted itself the guarded pointer is null and the delete does
    // nothing. The events left over then run while the scripted operation still exists.
    void TearDown() override
    {
        delete window.data();
        pump();
    }

    // A failed ASSERT here leaves this helper only, not the test that called it.
    void open()
    {
        window = GenerativeFillDialogService::present(nullptr, generate.operation());
        ASSERT_TRUE(window);
        view = window->findChild<GenerativeFillDialogView*>();
        ASSERT_TRUE(view);
    }

    void type(const QString& text)
    {
        view->promptEditor()->setPlainText(text);
    }

    void pressEscape() { QTest::keyClick(view->promptEditor(), Qt::Key_Escape); }

    ScriptedGenerate generate;
    // Becomes null when the window is destroyed, which is how the tests see that it closed.
    QPointer<QWidget> window;
    // Owned by the window and not guarded, so it dangles once the window is gone; check the window
    // first.
    GenerativeFillDialogView* view = nullptr;
};

TEST_F(GenerativeFillDialogTest, OpensFreshAsAFreeStandingWindowWithGenerateWaitingForAPrompt)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Generative Fill");
    EXPECT_EQ(window->windowModality(), Qt::NonModal) << "the editor stays usable";
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->width(), 520);
    EXPECT_GE(window->height(), 384);
    EXPECT_TRUE(view->promptEditor()->toPlainText().isEmpty());
    EXPECT_EQ(view->modelMenu()->count(), 4);
    EXPECT_EQ(view->modelMenu()->currentText(), "GPT Image 2 - Highest fidelity");
    EXPECT_EQ(view->modelMenu()->itemText(3), "GPT Image 1 Mini - Faster, lower cost");
    EXPECT_TRUE(view->canvasContextSwitch()->isChecked());
    EXPECT_FALSE(view->generateButton()->isEnabled());
    EXPECT_TRUE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->statusText()->isVisibleTo(window));
    EXPECT_FALSE(view->errorText()->isVisibleTo(window));

    // A second dialog is independent and starts fresh.
    view->modelMenu()->setCurrentIndex(2);
    type("sky");
    QPointer<QWidget> first = window;
    // Calls the service directly because open() would overwrite the fixture's window and view,
    // which still belong to the first dialog.
    QWidget* second = GenerativeFillDialogService::present(nullptr, generate.operation());
    auto* secondView = second->findChild<GenerativeFillDialogView*>();
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(secondView->promptEditor()->toPlainText().isEmpty());
    EXPECT_EQ(secondView->modelMenu()->currentIndex(), 0);
    EXPECT_TRUE(first->isVisible());
    // TearDown deletes just the window held by the fixture, so this one has to go here.
    delete second;
}

TEST_F(GenerativeFillDialogTest, GenerateNeedsTextAndSendsItTrimmedWithTheChoices)
{
    open();
    // Blank text of any kind counts as no prompt. Otherwise the blanks go from the ends only: the
    // line break inside the balloon text stays.
    const struct {
        const char* typed;
        bool enabled;
        const char* sent;
    } cases[] = {
        {"   \n\t \n", false, ""},
        {"  a red balloon\nover the hill \n", true, "a red balloon\nover the hill"},
        {"x", true, "x"},
    };
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(view->generateButton()->isEnabled(), c.enabled) << c.typed;
        EXPECT_EQ(view->currentRequest().prompt, QString::fromUtf8(c.sent)) << c.typed;
    }

    type("  a red balloon\nover the hill \n");
    view->modelMenu()->setCurrentIndex(3);
    view->canvasContextSwitch()->setChecked(false);
    // The request is checked right after the click with no events processed between, so the
    // operation has to be called from within the click itself.
    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    ASSERT_EQ(generate.requests.size(), 1u);
    EXPECT_EQ(generate.requests[0],
              (GenerativeFillRequest{"a red balloon\nover the hill", GenerativeFillImageModel::gptImage1Mini, false}));
    generate.finish(Done{});
}

TEST_F(GenerativeFillDialogTest, WhileGeneratingOnlyTheTitleBarCloses)
{
    open();
    type("clouds");
    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isGenerating());
    // The casts give the list one element type; the different widget pointers could not be deduced
    // to one otherwise.
    for (QWidget* control : {static_cast<QWidget*>(view->promptEditor()), static_cast<QWidget*>(view->modelMenu()),
                             static_cast<QWidget*>(view->canvasContextSwitch()),
                             static_cast<QWidget*>(view->cancelButton()), static_cast<QWidget*>(view->generateButton())})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_TRUE(view->statusText()->isVisibleTo(window));
    EXPECT_EQ(view->statusText()->text(), "Generating and applying pixels...");

    // A second press and Escape do nothing while the fill runs.
    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    // Sent to the window, as the prompt editor that pressEscape() uses is disabled by now.
    QTest::keyClick(window, Qt::Key_Escape);
    pump();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(generate.requests.size(), 1u);

    // The title bar's close button still closes; the fill's later outcome has nowhere to go.
    window->close();
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); })) << "the closed window deletes itself";
    // The promise belongs to the fixture and outlives the window, so this outcome arrives after
    // the view is destroyed and must not reach it.
    generate.finish(Failure{"late"});
    pump();
}

TEST_F(GenerativeFillDialogTest, AFailureKeepsEverythingAndAnotherTryClearsTheError)
{
    open();
    type("stars");
    view->modelMenu()->setCurrentIndex(1);
    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    const QString longMessage = QStringLiteral("Add an OpenAI API key in Settings > Intelligence before using generative fill.")
                                    .repeated(3);
    // The outcome travels through the event loop, so the view is still generating until events
    // run; hence the wait on the next line.
    generate.finish(Failure{longMessage});
    ASSERT_TRUE(waitUntil([&] { return !view->isGenerating(); }));

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view->errorText()->text(), longMessage);
    EXPECT_TRUE(view->errorText()->isVisibleTo(window));
    // Plain text keeps any markup characters in a message from being interpreted.
    EXPECT_EQ(view->errorText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->promptEditor()->toPlainText(), "stars");
    EXPECT_EQ(view->modelMenu()->currentIndex(), 1);
    EXPECT_TRUE(view->generateButton()->isEnabled());
    EXPECT_TRUE(view->cancelButton()->isEnabled());
    pump();
    // heightForWidth gives the height the wrapped text needs at the label's present width. The
    // pump before it lets the layout settle.
    EXPECT_GE(view->errorText()->height(), view->errorText()->heightForWidth(view->errorText()->width()))
        << "a long message gets the lines it needs";

    // The pictures are for looking at: neither creating the folder nor saving is checked, so a
    // failed write does not fail the test.
    QDir().mkpath(QDir::temp().filePath("sablecrest-grabs"));
    window->grab().save(QDir::temp().filePath("sablecrest-grabs/generative-fill-error.png"));

    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    EXPECT_FALSE(view->errorMessage().has_value()) << "the old error goes as the new try starts";
    EXPECT_FALSE(view->errorText()->isVisibleTo(window));
    window->grab().save(QDir::temp().filePath("sablecrest-grabs/generative-fill-generating.png"));

    generate.finish(Done{});
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); })) << "success closes the window";
}

TEST_F(GenerativeFillDialogTest, CancelAndEscapeCloseWhileEditing)
{
    // Both rounds share one fixture, so the first window must be gone before open() replaces the
    // pointers. An empty request list shows that neither way out started a fill.
    for (const bool escape : {false, true}) {
        open();
        type("anything");
        if (escape)
            pressEscape();
        else
            QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return window.isNull(); })) << (escape ? "Escape" : "Cancel");
        EXPECT_TRUE(generate.requests.empty());
    }
}

}
