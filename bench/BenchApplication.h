#pragma once

#include <QApplication>

#include <functional>

// The benchmarks' application: counts the time the UI thread spends handling events, which is
// the time a user waits for a window that does not answer. Nested deliveries (an event sent
// while another is handled) count once, as part of the outer one.
class BenchApplication : public QApplication {
public:
    BenchApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Seconds spent handling events since the program started.
    static double busySeconds();
    // Runs work as if it were the handling of one event: input a benchmark gives the program
    // directly (a menu action triggered, a click sent) counts as busy time like any event.
    static void runAsEvent(const std::function<void()>& work);
};
