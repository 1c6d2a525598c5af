#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The class keeps one earlier handling per signal above.
static_assert(std::size(handledSignals) == size_t(TerminationSignals::handledCount));

// The pair's write end, set before the handlers are installed; -1 once the watcher is going.
std::atomic<int> writeEnd{-1};
// Handlers that may hold the write end: each counts itself in before it looks at writeEnd.
std::atomic<int> runningHandlers{0};
// Both are used inside the handler, where only lock-free atomics are safe.
static_assert(std::atomic<int>::is_always_lock_free);

void forwardSignal(int signalNumber)
{
    const int savedErrno = errno;
    runningHandlers.fetch_add(1);
    if (const int socket = writeEnd.load(); socket >= 0) {
        const char number = char(signalNumber);
        // Non-blocking: with the pair full, the pending byte already says the program must end.
        [[maybe_unused]] const ssize_t written = ::write(socket, &number, 1);
    }
    runningHandlers.fetch_sub(1);
    errno = savedErrno;
}

}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return;
    readEnd_ = pair[0];
    writeEnd = pair[1];

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts carry on; the event loop picks the signal up next.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        if (::sigaction(handledSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(handledSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (readEnd_ < 0)
        return;
    for (size_t i = 0; i < std::size(handledSignals); ++i) {
        if (installed_[i])
            ::sigaction(handledSignals[i], &previous_[i], nullptr);
    }
    // No handler starts from here on, but one may be running on another thread. The write end
    // is taken away first; a handler that counted itself in before that may still write to it,
    // so it is closed once none is left (a handler that counts itself in later finds nothing).
    const int socket = writeEnd.exchange(-1);
    while (runningHandlers.load() != 0)
        std::this_thread::yield();
    ::close(socket);
    delete notifier_;
    ::close(readEnd_);
}

void TerminationSignals::startDelivering()
{
    if (readEnd_ < 0 || notifier_)
        return;
    // A byte written before now is still in the pair: the event loop finds it at once.
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

void TerminationSignals::readPending()
{
    char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(readEnd_, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(numbers[i]));
    }
}
