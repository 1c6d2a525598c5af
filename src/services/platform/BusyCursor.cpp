#include "services/platform/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace {

// Guards alive and not paused, and whether the busy pointer is up: touched on the window's
// thread only.
int activeGuards = 0;
bool shown = false;

bool onWindowThread()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void showWhatIsAsked()
{
    const bool busy = activeGuards > 0;
    if (busy == shown || !onWindowThread())
        return;
    shown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    // The change is a request to the display server, which acts on it in its own time. Asking
    // the server where the pointer is waits for its answer, which it gives only once it has
    // acted on every request before: the pointer has changed on the screen when this returns,
    // before the work holds the thread. Nothing is taken from the event queue meanwhile, so no
    // click or key gets in.
    (void)QCursor::pos();
}

}

BusyCursor::BusyCursor()
    : counted_(onWindowThread())
{
    if (!counted_)
        return;
    ++activeGuards;
    showWhatIsAsked();
}

BusyCursor::~BusyCursor()
{
    if (!counted_)
        return;
    --activeGuards;
    showWhatIsAsked();
}

BusyCursor::Pause::Pause()
    : counted_(onWindowThread())
{
    if (!counted_)
        return;
    pausedGuards_ = activeGuards;
    activeGuards = 0;
    showWhatIsAsked();
}

BusyCursor::Pause::~Pause()
{
    if (!counted_)
        return;
    // Guards made and ended during the pause have cancelled out. One made before it and ended
    // during it has left -1 behind, which takes it off the guards that come back.
    activeGuards += pausedGuards_;
    showWhatIsAsked();
}
