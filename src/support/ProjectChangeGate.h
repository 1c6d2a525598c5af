#pragma once

#include <functional>

class QObject;
class QWindow;

// While a command works out its result beside the window (whileAnswering) or a dialog previews
// one on the canvas, the project it started from must stay as it is: the result takes its place
// when it is done. What would change a project from outside the user's input meanwhile (files a
// second launch hands over, a dropped image once it is read, a generative fill's answer, a
// dialog a command asked for) is handed here instead, and delivered once the last hold has
// ended, in the order it came, after the event that ended the hold: the command's result lands
// first. The user's own input waits meanwhile in the window system (whileAnswering), or goes to
// the dialog. Main thread only.
//
// A delivery runs later, when another project may be active: it carries what it is for (the
// project an image was dropped on or a command was asked on, by id; the window it closes) and
// never takes whatever project is active by then.
namespace ProjectChangeGate {

// Holds the gate for as long as it lives.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Holds the gate while a dialog the user answers shows its preview on the canvas. The modal window
// on top while it lives is that dialog (or a question of its own): what the window system asks of
// it, a close, is the dialog's own input, as its Cancel is, and does not wait here behind the
// dialog's own hold.
class DialogHold {
public:
    DialogHold();
    ~DialogHold();
    DialogHold(const DialogHold&) = delete;
    DialogHold& operator=(const DialogHold&) = delete;

private:
    Hold hold_;
};

// Whether the window is the dialog a DialogHold holds the gate for now.
bool isHeldForDialog(const QWindow* window);

// How many deliveries wait now.
int waitingCount();

// Runs `delivery` now, when the gate is open and no delivery is under way (one may run a dialog's
// loop); otherwise once the gate has opened and those before it have run. Never when `context` is
// gone by then.
void deliver(QObject* context, std::function<void()> delivery);

// As deliver, but after the event being handled now in any case (a dialog is not opened inside
// the menu's or the drop's own handling).
void deliverLater(QObject* context, std::function<void()> delivery);

}
