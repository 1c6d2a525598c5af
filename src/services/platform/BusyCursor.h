#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the busy cursor over every window of the program while it lives: for work on the
// UI thread that can take seconds (exporting a large image). Does nothing without a GUI.
class BusyCursor {
public:
    BusyCursor()
        : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    const bool shown_;
};
