#include "RecoveryEdits.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/WindowCoordinator.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"

#include <QCoreApplication>
#include <QRect>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>

// Child of the termination-signal test, "termination-signal <seed>": the program's model and
// delegate with persistence on, as main makes them, and the signal handling main installs. It
// records the steps RecoveryEdits::state(seed, 0 ... 2), sets the brush size to 37 and moves
// the editor window, then prints "ready" and the window's geometry before and after the move
// ("x y width height" each) while the last two steps' recovery writes, the settings write and
// the window frame's write are still pending, and waits for a line on its input (the parent's
// word that the signal is sent) before it runs the event loop.
int runTerminationSignal(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const quint32 seed = arguments[0].toUInt();
    // As in main, the model is never freed: nothing written by a destructor at exit counts.
    static AppModel* const model = new AppModel(std::make_unique<ProjectStore>(true),
                                                std::make_unique<PluginLibraryService>(),
                                                std::make_unique<AppUpdateService>());
    AppDelegate delegate(*model);
    delegate.endOnTerminationSignals();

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
    QTextStream out(stdout);
    out << "ready\n";
    for (const QRect& rect : {shown, moved})
        out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << '\n';
    out.flush();

    // Nothing runs on this thread until the signal is sent, so the settings' own deferred write
    // cannot come first either.
    QTextStream(stdin).readLine();
    signalled = true;
    return QCoreApplication::exec();
}
