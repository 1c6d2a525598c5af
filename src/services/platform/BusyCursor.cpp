#include "services/platform/BusyCursor.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Guards alive and not paused, pauses alive (a question waits for its answer in its own event
// loop while one lives), and whether the busy pointer is up: touched on the window's thread only.
int activeGuards = 0;
int livePauses = 0;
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

// Windows shown and not mapped by the window system (yet: a window paints once it is mapped).
QWindowList unmappedWindows()
{
    QWindowList unmapped;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->isExposed())
            unmapped.append(window);
    }
    return unmapped;
}

// Holds a guard until its event comes, posted behind everything waiting, and until the windows
// shown meanwhile have been mapped and painted.
class GuardUntilItsEvent : public QObject {
public:
    explicit GuardUntilItsEvent(QObject* parent)
        : QObject(parent)
        , pausesBefore_(livePauses)
    {
        for (QWindow* window : unmappedWindows())
            unmappedBefore_.append(window);
        guard_.emplace();
        post();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Come in the event loop of a question the work asks (an SVG's size): the work goes on
        // once it is answered. The question says so by its pause; the depth of event loops says
        // nothing, since the work may have begun before the program's own loop ran (files given
        // at launch) or inside another loop.
        if (livePauses > pausesBefore_) {
            QTimer::singleShot(questionCheckInterval, this, [this] { post(); });
            return true;
        }
        // The window system maps a new window a moment later, and the window paints then. A
        // window put away on another desktop may never be mapped: not waited for past a second.
        if (newWindowUnmapped() && ++checks_ <= maxChecks) {
            QTimer::singleShot(checkInterval, this, [this] { post(); });
            return true;
        }
        guard_.reset();
        deleteLater();
        return true;
    }

private:
    static constexpr int checkInterval = 10; // ms
    static constexpr int maxChecks = 100;
    static constexpr int questionCheckInterval = 50; // ms

    void post()
    {
        // The lowest priority there is: the paints waiting now are posted at a low priority, and
        // what is posted at the same priority is handled in order.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), std::numeric_limits<int>::min());
    }

    // A window minimised before is no window the work showed.
    bool newWindowUnmapped() const
    {
        const QWindowList unmapped = unmappedWindows();
        return std::any_of(unmapped.begin(), unmapped.end(), [this](QWindow* window) {
            return std::none_of(unmappedBefore_.begin(), unmappedBefore_.end(),
                                [window](const QPointer<QWindow>& before) { return before == window; });
        });
    }

    // Questions asked before the work, which it does not wait for.
    const int pausesBefore_;
    QList<QPointer<QWindow>> unmappedBefore_;
    std::optional<BusyCursor> guard_;
    int checks_ = 0;
};

}

void BusyCursor::untilWaitingEventsAreHandled()
{
    if (onWindowThread())
        new GuardUntilItsEvent(QCoreApplication::instance());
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
    ++livePauses;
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
    --livePauses;
    activeGuards += pausedGuards_;
    showWhatIsAsked();
}
