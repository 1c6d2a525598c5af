#pragma once

#include "models/Result.h"
#include "services/io/AppPersistenceService.h"
#include "services/io/PaintAutosaveSession.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>


// Writes the recovery file on a thread of its own, so that an edit never waits for the
// encoding, the disk or the flush. One session is written at a time, in the order they were
// handed over; a session handed over while another is being written waits, and a newer one
// replaces it before it starts, since only the latest state matters. Each write replaces the
// file atomically, so a reader (or a crash) always finds a complete earlier or later file.
//
// A write that runs out of memory (the bytes of an edit compressed later could not be made) is
// reported, and the same session is tried again a little later unless a newer one comes first.
//
// The bytes of an edit compressed later are made in the background, below the editor's threads.
// Told so (waitForBytesMadeInBackground), the writer does not make them itself at its own priority
// while nobody waits for it, which would take processors from the editor right after each large
// edit: a session waits, not started (a newer one still replaces it), until its bytes are made
// (bytesMade() wakes it), or until a thread waits for the writer, which then makes them.
//
// The writer lives on the thread that made it (the store's); what it reports arrives there.
class RecoveryWriter : public QObject {
    Q_OBJECT

public:
    // Writes the recovery file of that name (the first program's unless told otherwise) in the
    // folder each session is handed over with.
    explicit RecoveryWriter(QString fileName = QString::fromLatin1(AppPersistenceService::firstSessionFileName),
                            QObject* parent = nullptr);
    // Writes what is still queued, then stops the thread.
    ~RecoveryWriter() override;

    // What the writer's thread does to a session right before writing it: work that need not
    // hold up the editor (cutting histories).
    using Preparation = std::function<void(PaintAutosaveSession&)>;

    // Queues the session for the recovery file in folder; a queued session that has not
    // started is dropped in its favour. Ignored once closed.
    void submit(const QString& folder, PaintAutosaveSession session, Preparation prepare = {});

    // Whether a session waits for bytes still to be made to be made in the background.
    void waitForBytesMadeInBackground(bool waits);
    // Some bytes were made: a session waiting for them may be ready. Any thread.
    void bytesMade();

    // Blocks until every queued session is written (a session waiting to be tried again is tried
    // once more at once), and reports their outcomes before it returns.
    void waitUntilIdle();

    // For a normal quit: drops what has not started, waits for a write under way and takes
    // no more, so the caller can delete the file and no late write brings it back.
    void close();
    bool isClosed() const;

    // Tests only: runs on the writer's thread right before each write, to hold one open.
    void setBeforeWriteHook(std::function<void()> hook);
    // Whether the session queued waits for bytes still to be made in the background, not started.
    bool holdsSessionWaitingForBytes() const;
    // Whether a thread waits for the writer now: for a waiting, for closing or for its end
    // (tests hold a write until then).
    bool isAwaited() const;

signals:
    // One per finished write, in order, delivered on the thread the writer lives on.
    void writeFinished(const Status& outcome);
    // Emitted on the writer's thread when an outcome is queued; taken on the thread the writer
    // lives on (deliverOutcomes).
    void outcomesQueued(QPrivateSignal);

private:
    struct Job {
        QString folder;
        PaintAutosaveSession session;
        Preparation prepare;
    };

    void run();
    void deliverOutcomes();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> queued_;
    // A session whose write ran out of memory, tried again at retryAt_.
    std::optional<Job> retry_;
    std::chrono::steady_clock::time_point retryAt_;
    int failures_ = 0;
    bool writing_ = false;
    bool waitsForBytes_ = false;
    bool closed_ = false;
    bool stopping_ = false;
    int waiters_ = 0;
    std::deque<Status> outcomes_;
    std::function<void()> beforeWrite_;
    const QString fileName_;
    std::thread thread_;
};
