#include "support/BackgroundTasks.h"

#include "support/ThreadHandOver.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Set once the program's process is to end without its exit handlers.
std::atomic<bool> leftToTheProcessEnd{false};

QThreadPool& pool();

// At the application object's end, while Qt still runs: a worker left parked would tear its thread
// down among the exit handlers once its wait expired.
void waitForTheTasks()
{
    if (!leftToTheProcessEnd.load())
        pool().waitForDone();
}

// Never destroyed with the static objects (see waitForTheTasks). As many threads as Qt's global
// pool has: a task may wait for the disk as much as it works.
QThreadPool& pool()
{
    static QThreadPool* const created = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(60000);
        qAddPostRoutine(&waitForTheTasks);
        return p;
    }();
    return *created;
}

// What the tasks hand to the application's thread, and whether it still takes anything.
struct Deliveries {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    QObject* receiver = nullptr;
    bool closed = false;
};

Deliveries& deliveries()
{
    static Deliveries* const d = new Deliveries;
    return *d;
}

// Called at the start of the application object's end: from then on nothing is posted to its
// thread, whose event dispatcher goes.
void closeDeliveries()
{
    Deliveries& d = deliveries();
    const std::lock_guard lock(d.mutex);
    d.closed = true;
}

}

// On the application's thread: runs the deliveries waiting, one at a time, taking each under the
// lock (a delivery may run a dialog's loop, in which the next ones are delivered).
class BackgroundTaskDeliveries : public QObject {
    Q_OBJECT

public slots:
    void deliverWaiting()
    {
        Deliveries& d = deliveries();
        for (;;) {
            std::function<void()> next;
            {
                const std::lock_guard lock(d.mutex);
                if (d.closed || d.waiting.empty())
                    return;
                next = std::move(d.waiting.front());
                d.waiting.pop_front();
            }
            next();
        }
    }
};

namespace {

// Made with the application object, on its thread, as it is made: made on a task's thread, what it
// holds would be read on the application's in an order only Qt's own locks give.
void makeTheReceiver()
{
    auto* receiver = new BackgroundTaskDeliveries;
    Deliveries& d = deliveries();
    const std::lock_guard lock(d.mutex);
    d.receiver = receiver;
    d.closed = false;
    qAddPostRoutine(&closeDeliveries);
}

}

Q_COREAPP_STARTUP_FUNCTION(makeTheReceiver)

namespace BackgroundTasks {

void start(std::function<void()> work) { pool().start(ThreadHandOver::markedTask(std::move(work))); }

void deliverToTheApplicationThread(std::function<void()> delivery)
{
    Deliveries& d = deliveries();
    const std::lock_guard lock(d.mutex);
    // Kept, never run, once deliveries have closed: what it holds goes with the process.
    d.waiting.push_back(std::move(delivery));
    if (d.closed || !d.receiver)
        return;
    // By name, so that Qt makes the call's event itself: an event or slot object made here would
    // be read on the application's thread in an order only Qt's own locks give, which a thread
    // sanitizer does not see. One call for each delivery: one in a dialog's loop finds them all.
    QMetaObject::invokeMethod(d.receiver, "deliverWaiting", Qt::QueuedConnection);
}

void leaveToTheProcessEnd() { leftToTheProcessEnd.store(true); }

}

#include "BackgroundTasks.moc"
