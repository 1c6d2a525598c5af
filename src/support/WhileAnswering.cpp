#include "support/WhileAnswering.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Runs whose work is under way.
int worksUnderWay = 0;
// The loops of the dialogs waiting for that work.
std::vector<QEventLoop*> dialogWaits;
// Closes asked for the dialog whose preview the work is, asked again once the work has ended.
std::vector<QPointer<QWindow>> dialogClosesWaiting;

void closeAfterwards(const QPointer<QWindow>& window)
{
    QMetaObject::invokeMethod(
        window.data(),
        [window] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
}

// Installed on the application while work is under way. A modal dialog opened meanwhile (by
// something that got past the gate) would run a loop of its own that takes the user's input held
// since the work began, in the middle of it: it is shown once the work has ended instead, the
// windows answering meanwhile. A close the window system asks for is no user input everywhere
// (X holds it as input, a Wayland compositor does not): it waits, and is asked again after the
// command, as what the gate holds is. A close of the dialog whose own preview the work is (it
// holds the gate itself, and would wait behind its own hold until it had ended) is that dialog's
// input, as its Cancel is: it is asked again as soon as the work has ended, as a held click would
// come then.
class WorkUnderWayFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (worksUnderWay == 0 || !watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Show && window->modality() != Qt::NonModal) {
            // Before it is mapped, and before it blocks the other windows.
            QEventLoop wait;
            dialogWaits.push_back(&wait);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
            std::erase(dialogWaits, &wait);
            return false;
        }
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            const QPointer<QWindow> guarded(window);
            if (ProjectChangeGate::isHeldForDialog(window))
                dialogClosesWaiting.push_back(guarded);
            else
                ProjectChangeGate::deliver(window, [guarded] {
                    if (guarded)
                        guarded->close();
                });
            return true;
        }
        return false;
    }
};

QPointer<WorkUnderWayFilter> filter;

}

WhileAnsweringRun::WhileAnsweringRun()
{
    if (worksUnderWay++ > 0)
        return;
    QCoreApplication* const app = QCoreApplication::instance();
    if (!filter)
        filter = new WorkUnderWayFilter(app);
    app->installEventFilter(filter);
}

WhileAnsweringRun::~WhileAnsweringRun() = default;

bool WhileAnsweringRun::workUnderWay() { return worksUnderWay > 0; }

void WhileAnsweringRun::workEnded()
{
    ended_ = true;
    loop_.quit();
    if (--worksUnderWay > 0)
        return;
    if (filter)
        QCoreApplication::instance()->removeEventFilter(filter);
    for (QEventLoop* wait : dialogWaits)
        wait->quit();
    for (const QPointer<QWindow>& window : std::exchange(dialogClosesWaiting, {}))
        if (window)
            closeAfterwards(window);
}

bool WhileAnsweringRun::answerUntilTheWorkEnds()
{
    loop_.exec(QEventLoop::ExcludeUserInputEvents);
    if (ended_)
        return true;
    // The program is ending: its loops were told to end, this one too, and a loop begun from now on
    // ends at once. The work stops at its next band; until it has, the window goes on answering.
    stop_.store(true, std::memory_order_relaxed);
    while (!ended_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return false;
}
