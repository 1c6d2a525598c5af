#include "support/ProjectChangeGate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

namespace ProjectChangeGate {
namespace {

struct Waiting {
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> delivery;
};

int holds = 0;
int dialogHolds = 0;
std::deque<Waiting> waiting;
// Set while deliveries run: one that opens a dialog runs its loop inside the run, and what comes
// meanwhile waits for it rather than cut in.
bool delivering = false;
bool runPosted = false;

void runWaiting()
{
    if (delivering)
        return;
    delivering = true;
    struct Done {
        ~Done() { delivering = false; }
    } const done;
    while (holds == 0 && !waiting.empty()) {
        Waiting next = std::move(waiting.front());
        waiting.pop_front();
        if (!next.hasContext || next.context)
            next.delivery();
    }
}

// After the event that ended the last hold: the command that held the gate lands its result first.
void postRun()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (runPosted || !app)
        return;
    runPosted = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            runPosted = false;
            runWaiting();
        },
        Qt::QueuedConnection);
}

}

Hold::Hold() { ++holds; }

Hold::~Hold()
{
    if (--holds == 0 && !waiting.empty())
        postRun();
}

DialogHold::DialogHold() { ++dialogHolds; }

DialogHold::~DialogHold() { --dialogHolds; }

bool isHeldForDialog(const QWindow* window)
{
    return dialogHolds > 0 && window && window == QGuiApplication::modalWindow();
}

int waitingCount() { return int(waiting.size()); }

void deliver(QObject* context, std::function<void()> delivery)
{
    waiting.push_back(Waiting{context, context != nullptr, std::move(delivery)});
    if (holds == 0)
        runWaiting();
}

void deliverLater(QObject* context, std::function<void()> delivery)
{
    QPointer<QObject> guarded(context);
    QTimer::singleShot(0, context, [guarded, delivery = std::move(delivery)]() mutable {
        if (guarded)
            deliver(guarded, std::move(delivery));
    });
}

}
