/*
 * Sends both Qt's event deliveries and directly run work through one timer that adds to a shared
 * total, and holds shared objects until the application's destructor.
 */
#include "BenchApplication.h"

#include <chrono>
#include <cstdlib>

namespace {

int depth = 0;
double busy = 0;

// Counts the outermost delivery only.
template <typename Work>
auto timedAtOuterLevel(Work&& work)
{
    if (depth > 0)
        return work();
    const auto start = std::chrono::steady_clock::now();
    ++depth;
    // A destructor does the bookkeeping, so it runs after work whatever that returns, void
    // included, and also when it throws.
    struct Leave {
        std::chrono::steady_clock::time_point start;
        ~Leave()
        {
            --depth;
            busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    } leave{start};
    return work();
}

}

BenchApplication::BenchApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

BenchApplication::~BenchApplication()
{
    // Popped from the back, because a vector's own destruction promises no order.
    while (!kept_.empty())
        kept_.pop_back();
}

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    return timedAtOuterLevel([&] { return QApplication::notify(receiver, event); });
}

// Grows only when an outermost delivery ends, so a call made inside an event leaves that event
// out.
double BenchApplication::busySeconds() { return busy; }

void BenchApplication::runAsEvent(const std::function<void()>& work)
{
    timedAtOuterLevel([&] { work(); });
}

void BenchApplication::keep(std::shared_ptr<void> object)
{
    auto* app = dynamic_cast<BenchApplication*>(QCoreApplication::instance());
    if (!app)
        std::abort(); // nothing would end it before the process does
    app->kept_.push_back(std::move(object));
}
