#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <vector>

// The benchmarks' application: counts the time the UI thread spends handling events, which is
// the time a user waits for a window that does not answer. Nested deliveries (an event sent
// while another is handled) count once, as part of the outer one.
class BenchApplication : public QApplication {
public:
    BenchApplication(int& argc, char** argv);
    ~BenchApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Seconds spent handling events since the program started.
    static double busySeconds();
    // Runs work as if it were the handling of one event: input a benchmark gives the program
    // directly (a menu action triggered, a click sent) counts as busy time like any event.
    static void runAsEvent(const std::function<void()>& work);

    // Keeps an object that several benchmarks share (a window, a store) until the application
    // ends, and destroys it while the application still exists: widgets, timers and the
    // recovery writer cannot be torn down after it, as a function's static would be.
    // Objects go in the reverse of the order they came.
    template <typename T>
    static T& keepUntilQuit(std::unique_ptr<T> object)
    {
        T& kept = *object;
        keep(std::shared_ptr<void>(std::move(object)));
        return kept;
    }

private:
    static void keep(std::shared_ptr<void> object);

    std::vector<std::shared_ptr<void>> kept_;
};
