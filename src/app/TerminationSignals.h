#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT, which end the program at a logout, a shutdown, when its terminal
// closes or at Ctrl+C in that terminal, delivered to the event loop as a Qt signal. The handler
// itself only writes the signal's number into a socket pair (the one thing that is safe there);
// everything else happens on the event loop. A signal the program was started with ignored
// (SIGHUP under nohup, SIGINT for a program a script started in the background) stays ignored;
// when the socket pair cannot be made, every signal keeps its handling. One instance
// at a time; it puts the earlier handling back when it goes.
//
// It needs no application object: main makes it first of all, so that a signal that comes
// while the program starts (reading the recovery file can take seconds) is held, not fatal,
// and delivered once something listens and an event loop runs.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From now on `received` is emitted from the event loop, for the signals held since the
    // construction too. Needs the application object.
    void startDelivering();

    // How many signals it handles.
    static constexpr int handledCount = 3;

signals:
    void received(int signalNumber);

private:
    void readPending();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[handledCount] = {};
    bool installed_[handledCount] = {};
};
