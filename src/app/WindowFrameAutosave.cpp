/*
 * Carries a window's frame from one run to the next through the user defaults. The constructor
 * applies the stored bytes, then an event filter restarts a single-shot timer on each move, resize
 * or state change of the visible window. The timer's end writes the frame; closing or quitting
 * writes early whatever the timer still holds.
 */
#include "app/WindowFrameAutosave.h"

#include "app/WindowFrameRecord.h"
#include "services/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowFrameAutosave::WindowFrameAutosave(QWidget* window, QString name)
    : QObject(window)
    , window_(window)
    , name_(std::move(name))
{
    const SettingsSnapshot settings = UserDefaults::snapshot();
    if (const std::optional<QByteArray> saved = UserDefaults::dataValue(settings, name_))
        restore(window_, *saved);
    settle_.setSingleShot(true);
    // Each start begins the wait anew: events at 0, 100 and 300 ms give one write, at 700 ms.
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &WindowFrameAutosave::save);
    // However the program ends its event loop (a logout's signal among them), a frame still
    // waiting to rest is written first, as the settings are.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WindowFrameAutosave::savePending);
    window_->installEventFilter(this);
}

void WindowFrameAutosave::restore(QWidget* window, const QByteArray& saved)
{
    const std::optional<WindowFrameRecord> record = WindowFrameRecord::read(saved);
    if (!record)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A screen since unplugged falls back to the primary one: number 1 with a single screen left
    // is out of range.
    QScreen* screen = record->screenNumber >= 0 && record->screenNumber < screens.size()
        ? screens[record->screenNumber]
        : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(record->normalGeometryWithin(screen->availableGeometry()));
    // Both flags are cleared first so that the record alone decides them; other state bits stay.
    Qt::WindowStates state = window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    if (record->maximized)
        state |= Qt::WindowMaximized;
    if (record->fullScreen)
        state |= Qt::WindowFullScreen;
    window->setWindowState(state);
}

void WindowFrameAutosave::save()
{
    // Stopped first, so a direct call leaves nothing for savePending() to write again.
    settle_.stop();
    UserDefaults::setValue(name_, window_->saveGeometry());
}

void WindowFrameAutosave::savePending()
{
    if (settle_.isActive())
        save();
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Only a frame the user can see is worth keeping.
            if (window_->isVisible())
                settle_.start();
            break;
        // The filter runs before the window handles the event, so the frame is written even if
        // closing is then refused.
        case QEvent::Close:
            savePending();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
