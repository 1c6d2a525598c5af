#include "AppShellTestSupport.h"
#include "DropTestSupport.h"

#include "app/StandardWindowContent.h"
#include "common/HeldGate.h"
#include "models/PluginCatalog.h"
#include "models/png/PngCodec.h"
#include "support/ParallelStrips.h"
#include "support/ProjectChangeGate.h"
#include "support/WhileAnswering.h"
#include "views/dialogs/ColorRemovalDialogView.h"
#include "views/editor/EditorContentView.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWindow>

#include <atomic>

namespace {

// A 32 × 24 project whose one layer holds a gradient with a red block: every effect changes it,
// and Color Removal of red clears the block.
PaintProject patternedProject()
{
    PaintProject project = shellProject(QStringLiteral("Pattern"));
    QImage pixels(32, 24, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb(x * 8, y * 10, 128));
    QPainter(&pixels).fillRect(QRect(10, 8, 4, 4), Qt::red);
    project.layers.front().bitmapPNGData = PngCodec::encode(pixels);
    return project;
}

class WorkBesideTheWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(files.isValid());
        questions = std::make_shared<WatchedQuestions>();
        panels = questions;
        restart();
        // Every band of work that may be stopped (an effect's, a preview's) waits for the test.
        ParallelStrips::setBeforeEachStoppableBandForTesting([this] {
            workBegun = true;
            band->wait();
        });
    }

    // A program of its own for each case: its windows, its store, its delegate.
    void restart()
    {
        delegate.reset();
        model.reset();
        makeModel();
        installStandardWindowContent(windows());
        delegate = std::make_unique<AppDelegate>(*model);
        band = std::make_unique<HeldGate>();
        workBegun = false;
    }
    void TearDown() override
    {
        ParallelStrips::setBeforeEachStoppableBandForTesting({});
        delegate.reset();
        ShellTest::TearDown();
    }

    QString writePNG(const QString& name)
    {
        QImage image(10, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 120, 220));
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PngCodec::encode(image)->bytes());
        return path;
    }

    // The patterned project, open with its first step and shown in the editor window.
    PaintProject openInTheEditor()
    {
        const PaintProject project = patternedProject();
        open({project});
        store().recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
        windows().showEditorWindow(project.id);
        return project;
    }

    // Notes for each alert whether it came once the effect's work had ended and its step was the
    // project's last.
    void noteWhetherAlertsComeAfter(const QString& effectTitle, const QUuid& projectID)
    {
        questions->onAlert = [this, effectTitle, projectID] {
            askedAfterTheEffect.push_back(!WhileAnsweringRun::workUnderWay()
                                          && titles(store().history(projectID)).back() == effectTitle);
        };
    }

    // Runs `during` on the main thread once the work has begun, inside the loop that answers
    // while it runs; the work goes on when it returns.
    void whileTheWorkRuns(std::function<void()> during)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, during = std::move(during)] {
            if (!workBegun)
                return;
            poll->deleteLater();
            poll->stop();
            during();
            band->open();
        });
        poll->start(1);
    }

    // The history's current step is what the canvas shows, for every open project.
    void expectHistoriesInStep()
    {
        for (const PaintProject& project : store().openProjects()) {
            const PaintHistoryState history = store().history(project.id);
            ASSERT_GE(history.selectedIndex, 0) << project.title.toStdString();
            EXPECT_TRUE(history.entries[size_t(history.selectedIndex)].project == project)
                << project.title.toStdString() << ": the current step \""
                << history.entries[size_t(history.selectedIndex)].title.toStdString() << "\" is not what the canvas shows";
        }
    }

    static std::vector<QString> titles(const PaintHistoryState& history)
    {
        std::vector<QString> result;
        for (const PaintHistoryEntry& entry : history.entries)
            result.push_back(entry.title);
        return result;
    }

    EditorContentView* editorContent()
    {
        return qobject_cast<EditorContentView*>(windows().editorWindow()->centralWidget());
    }

    QTemporaryDir files;
    std::shared_ptr<WatchedQuestions> questions;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<HeldGate> band;
    std::atomic<bool> workBegun{false};
    std::vector<bool> askedAfterTheEffect;
};

}

// An image dropped on the canvas and files a second launch hands over while an effect works on
// the layer wait until its result has landed, and are then taken: the effect is not thrown away,
// and every history's current step is what the canvas shows.
TEST_F(WorkBesideTheWindowTest, ADropOrAHandOverWhileAnEffectRunsWaitsForItsResult)
{
    const SablecrestPlugin plugin = PluginCatalog::builtIn().front();
    enum class Way { dropOnTheCanvas, handOverAnotherImage, handOverTheProjectsOwnPackage };
    struct Case {
        const char* what;
        Way way;
        QString thenLast; // the project's last step once what waited is taken
    };
    const Case cases[] = {
        {"an image dropped on the canvas", Way::dropOnTheCanvas, QStringLiteral("Paste")},
        {"an image handed over", Way::handOverAnotherImage, plugin.title},
        {"the project's own package handed over", Way::handOverTheProjectsOwnPackage, QStringLiteral("Open Project")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const PaintProject project = openInTheEditor();
        const QString package = files.filePath(QStringLiteral("Pattern.sablecrest"));
        if (c.way == Way::handOverTheProjectsOwnPackage) {
            panels->saveAnswers = {SavePanelAnswer{QUrl::fromLocalFile(package), SaveFormat::project}};
            store().saveActiveProjectAs();
            ASSERT_FALSE(store().hasUnsavedChanges(project.id)) << store().statusMessage().toStdString();
        }
        const QString image = writePNG(QStringLiteral("photo.png"));
        int waitingMeanwhile = -1;
        whileTheWorkRuns([&] {
            switch (c.way) {
            case Way::dropOnTheCanvas:
                EXPECT_TRUE(dropOn(editorContent(), *filesDrag({image})));
                // The file is read on another thread; its image then waits for the effect.
                waitUntil([&] {
                    return ProjectChangeGate::waitingCount() > 0 || store().openProjects()[0].floatingSelection;
                });
                break;
            case Way::handOverAnotherImage: delegate->openFiles({image}); break;
            case Way::handOverTheProjectsOwnPackage: delegate->openFiles({package}); break;
            }
            waitingMeanwhile = ProjectChangeGate::waitingCount();
        });
        ASSERT_TRUE(store().applyPlugin(plugin)) << store().statusMessage().toStdString();
        EXPECT_FALSE(band->timedOut());
        EXPECT_EQ(waitingMeanwhile, 1) << "it was taken while the effect ran";
        EXPECT_EQ(store().statusMessage(), QStringLiteral("Applied ") + plugin.title);
        EXPECT_EQ(titles(store().history(project.id)).back(), plugin.title);

        ASSERT_TRUE(waitUntil([&] {
            return ProjectChangeGate::waitingCount() == 0 && titles(store().history(project.id)).back() == c.thenLast
                   && (c.way != Way::handOverAnotherImage || store().openProjects().size() == 2);
        })) << titles(store().history(project.id)).back().toStdString();
        const std::vector<QString> steps = titles(store().history(project.id));
        EXPECT_NE(std::find(steps.begin(), steps.end(), plugin.title), steps.end()) << "the effect was thrown away";
        expectHistoriesInStep();
        QFile::remove(package);
    }
}

// A close the window system asks for while an effect runs waits, as the user's input does, and
// is carried out once the effect has landed: its question about the unsaved project comes then.
TEST_F(WorkBesideTheWindowTest, AWindowCloseAskedForWhileAnEffectRunsWaitsForItsResult)
{
    const SablecrestPlugin plugin = PluginCatalog::builtIn().front();
    const PaintProject project = openInTheEditor();
    QWidget* editor = windows().editorWindow();
    ASSERT_TRUE(editor && editor->windowHandle());
    panels->alertAnswers = {1}; // Don't Save
    noteWhetherAlertsComeAfter(plugin.title, project.id);
    whileTheWorkRuns([&] {
        // As the window system asks: a spontaneous close of the window.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(editor->windowHandle(), &close);
    });
    ASSERT_TRUE(store().applyPlugin(plugin)) << store().statusMessage().toStdString();
    EXPECT_TRUE(editor->isVisible()) << "the window closed before the effect landed";
    EXPECT_TRUE(waitUntil([&] { return !windows().editorWindow(); })) << "the close was lost";
    EXPECT_EQ(askedAfterTheEffect, std::vector<bool>{true});
}

// A question that comes while an effect runs (a handed-over file that cannot be opened says so)
// is asked once the effect has landed, not in its middle, where its loop would take the keys and
// clicks held since the effect began.
TEST_F(WorkBesideTheWindowTest, AQuestionThatComesWhileAnEffectRunsIsAskedOnceItHasLanded)
{
    const SablecrestPlugin plugin = PluginCatalog::builtIn().front();
    const PaintProject project = openInTheEditor();
    // Two that cannot be opened: the last one's failure is on the status line, the first one's
    // is told in an alert.
    QStringList broken;
    for (const char* name : {"broken.png", "broken too.png"}) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        broken << file.fileName();
    }
    noteWhetherAlertsComeAfter(plugin.title, project.id);
    whileTheWorkRuns([&] { delegate->openFiles(broken); });
    ASSERT_TRUE(store().applyPlugin(plugin)) << store().statusMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !askedAfterTheEffect.empty(); })) << "the failure was not told";
    EXPECT_EQ(askedAfterTheEffect, std::vector<bool>{true});
    expectHistoriesInStep();
}

// Color Removal's dialog is up, holding the editor, before its first preview is worked out; an
// image dropped while that preview runs waits until the dialog has ended. Cancel and OK each
// leave every history's current step what the canvas shows, the drop's step after the dialog's.
TEST_F(WorkBesideTheWindowTest, ColorRemovalShowsItsDialogFirstAndADropDuringItsPreviewWaits)
{
    struct Case {
        const char* ending;
        bool ok;
        std::vector<QString> steps;
    };
    const Case cases[] = {
        {"Cancel", false, {QStringLiteral("New Project"), QStringLiteral("Paste")}},
        {"OK", true, {QStringLiteral("New Project"), QStringLiteral("Color Removal"), QStringLiteral("Paste")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        restart();
        const PaintProject project = openInTheEditor();
        store().setPrimaryColor(ColorValue{1, 0, 0, 1});
        const QString image = writePNG(QStringLiteral("photo.png"));
        bool dialogUpAtThePreview = false;
        whileTheWorkRuns([&] {
            QWindow* modal = QGuiApplication::modalWindow();
            dialogUpAtThePreview = modal && modal->isVisible() && modal->title() == QStringLiteral("Color Removal");
            EXPECT_TRUE(dropOn(editorContent(), *filesDrag({image})));
            waitUntil([&] {
                return ProjectChangeGate::waitingCount() > 0 || store().openProjects()[0].floatingSelection;
            });
        });
        // Once the first preview has landed, the dialog is ended.
        auto* finish = new QTimer;
        QObject::connect(finish, &QTimer::timeout, finish, [&, finish] {
            auto* view = QApplication::activeModalWidget()
                ? QApplication::activeModalWidget()->findChild<ColorRemovalDialogView*>()
                : nullptr;
            if (!view || !band->isOpen() || WhileAnsweringRun::workUnderWay())
                return;
            finish->deleteLater();
            finish->stop();
            (c.ok ? view->okButton() : view->cancelButton())->click();
        });
        finish->start(1);
        windows().showColorRemovalDialog();
        ASSERT_TRUE(waitUntil([&] { return titles(store().history(project.id)).back() == QStringLiteral("Paste"); }))
            << titles(store().history(project.id)).back().toStdString();
        EXPECT_TRUE(dialogUpAtThePreview) << "the first preview ran before the dialog was up";
        EXPECT_EQ(titles(store().history(project.id)), c.steps);
        expectHistoriesInStep();
    }
}

// An image dropped on a project while an effect works on it and a file a second launch hands over
// meanwhile, in either order: once the effect has landed the hand-over opens its tab, and the image
// is pasted into the project it was dropped on, not into whichever tab is active by then.
TEST_F(WorkBesideTheWindowTest, AnImageDroppedDuringAnEffectGoesToItsProjectWhateverAHandOverOpens)
{
    const SablecrestPlugin plugin = PluginCatalog::builtIn().front();
    struct Case {
        const char* order;
        bool dropFirst;
    };
    const Case cases[] = {{"dropped, then handed over", true}, {"handed over, then dropped", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        restart();
        const PaintProject project = openInTheEditor();
        const QString dropped = writePNG(QStringLiteral("dropped.png"));
        const QString handedOver = writePNG(QStringLiteral("handed over.png"));
        runInsideEventLoop([&] {
            whileTheWorkRuns([&] {
                const auto drop = [&] {
                    const int before = ProjectChangeGate::waitingCount();
                    EXPECT_TRUE(dropOn(editorContent(), *filesDrag({dropped})));
                    // The file is read on another thread; its image then waits for the effect.
                    EXPECT_TRUE(waitUntil([&] { return ProjectChangeGate::waitingCount() > before; }));
                };
                if (c.dropFirst)
                    drop();
                delegate->openFiles({handedOver});
                if (!c.dropFirst)
                    drop();
            });
            ASSERT_TRUE(store().applyPlugin(plugin)) << store().statusMessage().toStdString();
            ASSERT_TRUE(waitUntil([&] {
                const std::vector<PaintProject>& open = store().openProjects();
                return ProjectChangeGate::waitingCount() == 0 && open.size() == 2
                       && std::any_of(open.begin(), open.end(), [](const PaintProject& p) {
                              return p.floatingSelection.has_value();
                          });
            }));
        });
        const std::vector<PaintProject>& open = store().openProjects();
        ASSERT_EQ(open.size(), 2u);
        const PaintProject& droppedOn = open[0].id == project.id ? open[0] : open[1];
        const PaintProject& opened = open[0].id == project.id ? open[1] : open[0];
        EXPECT_TRUE(droppedOn.floatingSelection.has_value()) << "the image did not reach its project";
        EXPECT_FALSE(opened.floatingSelection.has_value()) << "the image went to the handed-over file's tab";
        const std::vector<QString> steps = titles(store().history(project.id));
        EXPECT_EQ(steps, (std::vector<QString>{QStringLiteral("New Project"), plugin.title, QStringLiteral("Paste")}));
        expectHistoriesInStep();
    }
}

// The close button of Color Removal's dialog, clicked while its first preview is worked out, where
// the window system hands the close over at once: it is the dialog's own input, as Cancel is, and
// ends the dialog once the preview has landed, leaving the history as Cancel does. A close asked
// for another window meanwhile still waits until the dialog has ended.
TEST_F(WorkBesideTheWindowTest, ACloseOfColorRemovalsDialogDuringItsPreviewEndsItAsCancelDoes)
{
    struct Case {
        const char* closed;
        bool theDialog;
    };
    const Case cases[] = {{"the dialog", true}, {"the editor window", false}};
    const auto dialogView = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal ? modal->findChild<ColorRemovalDialogView*>() : nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed);
        restart();
        const PaintProject project = openInTheEditor();
        store().setPrimaryColor(ColorValue{1, 0, 0, 1});
        const QPointer<QMainWindow> editor = windows().editorWindow();
        panels->alertAnswers = {1}; // Don't Save, should the editor's close ask
        bool dialogWasUpForTheClose = false;
        whileTheWorkRuns([&] {
            QWindow* dialog = QGuiApplication::modalWindow();
            dialogWasUpForTheClose = dialog && dialog->title() == QStringLiteral("Color Removal");
            // As the window system asks: a spontaneous close of the window.
            QCloseEvent close;
            QSpontaneKeyEvent::setSpontaneous(&close);
            QApplication::instance()->notify(c.theDialog ? dialog : editor->windowHandle(), &close);
        });
        // Once the first preview has landed, a dialog still up (a close that waits) is ended with
        // Cancel: at once when the editor was closed, only after a generous wait when the dialog was.
        bool cancelledByHand = false;
        bool editorUpUnderTheDialog = false;
        const QDeadlineTimer deadline(c.theDialog ? generousWaitMilliseconds : 0);
        QTimer finish;
        QObject::connect(&finish, &QTimer::timeout, &finish, [&] {
            ColorRemovalDialogView* view = dialogView();
            if (!view || !band->isOpen() || WhileAnsweringRun::workUnderWay() || !deadline.hasExpired())
                return;
            finish.stop();
            editorUpUnderTheDialog = editor && editor->isVisible();
            cancelledByHand = true;
            view->cancelButton()->click();
        });
        finish.start(1);
        runInsideEventLoop([&] {
            windows().showColorRemovalDialog();
            ASSERT_TRUE(waitUntil([&] {
                return store().statusMessage() == QStringLiteral("Color removal cancelled") && !dialogView();
            })) << store().statusMessage().toStdString();
            if (!c.theDialog) {
                EXPECT_TRUE(waitUntil([&] { return !windows().editorWindow(); })) << "the editor's close was lost";
            }
        });
        finish.stop();
        EXPECT_TRUE(dialogWasUpForTheClose);
        if (c.theDialog) {
            EXPECT_FALSE(cancelledByHand) << "the close did not reach the dialog";
            EXPECT_EQ(titles(store().history(project.id)), std::vector<QString>{QStringLiteral("New Project")});
            ASSERT_EQ(store().openProjects().size(), 1u);
            EXPECT_EQ(store().openProjects()[0].layers, project.layers);
            expectHistoriesInStep();
        } else {
            EXPECT_TRUE(cancelledByHand);
            EXPECT_TRUE(editorUpUnderTheDialog) << "the editor closed under its dialog";
        }
    }
}
