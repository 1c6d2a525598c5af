#include "RecoveryEdits.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/TerminationSignals.h"
#include "app/WindowCoordinator.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"
#include "views/dialogs/WidgetUserQuestions.h"

#include <QApplication>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>

namespace {

// Prints "ready", the window's geometry before and after the move ("x y width height" each)
// and the title of the dialog open now (an empty line for none), then waits for a line on the
// input: the parent's word that the signal is sent.
void reportReadyAndWaitForTheSignal(const QRect& shown, const QRect& moved)
{
    QTextStream out(stdout);
    out << "ready\n";
    for (const QRect& rect : {shown, moved})
        out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << '\n';
    const QWidget* dialog = QApplication::activeModalWidget();
    out << (dialog ? dialog->windowTitle() : QString()) << '\n';
    out.flush();
    QTextStream(stdin).readLine();
}

}

// Child of the termination-signal test, "termination-signal <seed> [start-up-dialog]": the
// program's model and delegate with persistence on and questions shown with widgets, as main
// makes them, and the signal handling main installs. It records the steps
// RecoveryEdits::state(seed, 0 ... 2), sets the brush size to 37 and moves the editor window,
// then reports while the last two steps' recovery writes, the settings write and the window
// frame's write are still pending. Without "start-up-dialog" it reports before it runs the
// event loop; with it, it is started with an SVG file, as from the command line, and reports
// from inside the size question's dialog.
int runTerminationSignal(const QStringList& arguments)
{
    if (arguments.size() < 1 || arguments.size() > 2)
        return 2;
    const quint32 seed = arguments[0].toUInt();
    const bool duringStartUpDialog = arguments.size() == 2 && arguments[1] == QLatin1String("start-up-dialog");
    ProjectStoreServices services;
    services.questions = std::make_shared<WidgetUserQuestions>();
    // As in main, the model goes before the application object.
    const auto model = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true, std::move(services)),
                                                  std::make_unique<PluginLibraryService>(),
                                                  std::make_unique<AppUpdateService>());
    AppDelegate delegate(*model);
    TerminationSignals watcher;
    delegate.endOnTerminationSignals(watcher);

    ProjectStore& store = model->store();
    const PaintProject first = RecoveryEdits::state(seed, 0);
    store.setOpenProjects({first});
    store.setActiveProjectID(first.id);
    store.recordHistory(first.id, QStringLiteral("Edit"), QStringLiteral("pencil"));
    store.waitForRecoveryWrites();

    // From here on the disk is slow: no recovery write ends before the parent has signalled.
    static std::atomic<bool> signalled{false};
    store.recoveryWriter().setBeforeWriteHook([] {
        while (!signalled.load())
            QThread::msleep(1);
    });
    for (int step = 1; step <= 2; ++step) {
        store.setOpenProject(0, RecoveryEdits::state(seed, step));
        store.recordHistory(first.id, QStringLiteral("Edit"), QStringLiteral("pencil"));
    }
    store.setBrushSize(37);

    model->windows().showEditorWindow();
    QWidget* editor = model->windows().editorWindow();
    QCoreApplication::processEvents();
    const QRect shown = editor->geometry();
    editor->move(editor->pos() + QPoint(17, 9));
    QCoreApplication::processEvents(); // the move arrives; the frame's write waits for it to rest
    const QRect moved = editor->geometry();

    // Nothing runs on this thread until the signal is sent, so the settings' own deferred write
    // cannot come first either.
    if (!duringStartUpDialog) {
        reportReadyAndWaitForTheSignal(shown, moved);
        signalled = true;
        return delegate.runEventLoop();
    }
    QTemporaryDir folder;
    const QString drawing = folder.filePath(QStringLiteral("drawing.svg"));
    QFile file(drawing);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\">"
                      "<rect width=\"8\" height=\"6\" fill=\"red\"/></svg>") < 0)
        return 3;
    file.close();
    // The first event the size question's own loop handles.
    QTimer::singleShot(0, [shown, moved] {
        reportReadyAndWaitForTheSignal(shown, moved);
        signalled = true;
    });
    delegate.openFilesAtStart({drawing});
    return delegate.runEventLoop();
}
