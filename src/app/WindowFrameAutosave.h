#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// Keeps a window's frame (place, size, maximised or not) in the user defaults under a name and
// puts it back when the window is made again. The frame is written shortly after every move or
// resize, not only on close, so a program that is killed or crashes still reopens its window
// where the user left it. Lives as long as the window it watches.
class WindowFrameAutosave : public QObject {
    Q_OBJECT

public:
    // How long a window must stay still before its frame is written.
    static constexpr int settleMs = 400;

    // Restores a frame saved under `name` (a frame that no longer lands on any screen is moved
    // onto one) and starts watching. Call before the window is first shown.
    WindowFrameAutosave(QWidget* window, QString name);

    const QString& name() const { return name_; }
    // Writes the window's frame now.
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QString name_;
    QTimer settle_;
};
