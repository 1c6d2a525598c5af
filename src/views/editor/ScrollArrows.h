#pragma once

#include <QWidget>

class QToolButton;

// Two arrow buttons, back and forward, at the end of a row that does not fit where it stands
// (the command bar on a scaled screen, more project tabs than the window is wide). Their owner
// shows them only while the row overflows and says how far it can move each way; a press
// repeats while it is held.
class ScrollArrows : public QWidget {
    Q_OBJECT

public:
    ScrollArrows(int buttonHeight, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }
    // Each arrow is enabled while the row can move its way.
    void setMovable(bool back, bool forward);

    static constexpr int buttonWidth = 20;

signals:
    // -1 back, 1 forward.
    void scrollRequested(int direction);

private:
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
};
