#pragma once

// Shows the busy pointer over every window of the program while one lives: for work that holds
// the window's thread for seconds (a save, an export, an opening). Linux shows nothing by
// itself when a program stops answering, so the program says so before it starts. Guards nest:
// the pointer is set once, and goes with the last guard, however that ends (a failure, an
// exception). The pointer is on the screen before the constructor returns, not merely queued.
//
// A question in the middle of such work waits for the user, who must see the normal pointer:
// a BusyCursor::Pause takes the busy pointer down while it lives, and it comes back when the
// work goes on.
//
// Only on the thread of the program's windows, and only with a GUI application; elsewhere a
// guard does nothing.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Shows the busy pointer now and keeps it up until the events waiting then have been
    // handled, and a window shown meanwhile has been mapped and painted: after an opening, its
    // first paints (a photo's first levels, its tab's thumbnail) hold the thread as the opening
    // did, once the command has returned.
    static void untilWaitingEventsAreHandled();

    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        const bool counted_;
        int pausedGuards_ = 0;
    };

private:
    const bool counted_;
};
