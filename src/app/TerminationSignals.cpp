#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP};

// The class keeps one earlier handling per signal above.
static_assert(std::size(handledSignals) == 2);

// The pair's write end, set before the handlers are installed and read by them.
volatile sig_atomic_t writeEnd = -1;

void forwardSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char number = char(signalNumber);
    // Non-blocking: with the pair full, the pending byte already says the program must end.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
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
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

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
    delete notifier_;
    ::close(readEnd_);
    ::close(writeEnd);
    writeEnd = -1;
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
