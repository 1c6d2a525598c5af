#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Keeps a window's frame (place, size, maximised or not) in the user defaults under a name and
// puts it back when the window is made again. The frame is written shortly after every move or
// resize, not only on close, so a program that is killed or crashes still reopens its window
// where the user left it; a frame still waiting is written when the window closes and when the
// application's event loop ends. Lives as long as the window it watches.
class WindowFrameAutosave : public QObject {
    Q_OBJECT

public:
    // How long a window must stay still before its frame is written.
    static constexpr int settleMs = 400;

    // Restores a frame saved under `name` and starts watching. Call before the window is
    // first shown.
    WindowFrameAutosave(QWidget* window, QString name);

    // Puts the window where the saved frame was, in device-independent pixels whatever the
    // display scale was then, moved (and made smaller where it must be) onto its screen; with
    // its maximised or full-screen state. Bytes that are no saved frame change nothing.
    static void restore(QWidget* window, const QByteArray& saved);

    const QString& name() const { return name_; }
    // Writes the window's frame now.
    void save();
    // Writes the frame now if a move or resize is waiting to be written.
    void savePending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QString name_;
    QTimer settle_;
};
