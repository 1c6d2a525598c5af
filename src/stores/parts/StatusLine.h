#pragma once

#include "models/Result.h"

#include <QString>

#include <optional>

// What a message on the status line reports. Whoever shows a message says which it is; the
// line never reads it from the words, which a rewording, or a file name in an outcome, would
// change.
enum class StatusKind {
    outcome, // what a command did, or why it did nothing
    failure, // that a command failed ("Open failed: …")
};

// The one-line status message and who may replace it. A command's outcome always does. The
// recovery file's writer reports later, from the side, and gives way: a save's outcome stands
// until the user's next command, a failing recovery file is said once (not on every stroke)
// until a write succeeds again, and once one does, the failure leaves the line to the message
// it had replaced; to "Ready" when that was a failure too, or a save's outcome, and commands have
// run since: an old failure is not the current state, and "Saved …" is not once an edit came.
class StatusLine {
public:
    const QString& message() const { return message_; }

    // A command's outcome.
    void show(QString message, StatusKind kind = StatusKind::outcome);
    // A save's outcome ("Saved …", "Save failed: …", "Save cancelled"): the user must learn it,
    // so the recovery writer's reports do not replace it before the next command.
    void showSaveOutcome(QString message, StatusKind kind = StatusKind::outcome);
    // A command ran that reports nothing on the line (an edit was recorded).
    void commandRan();
    // The outcome of one write of the recovery file; true when the message changed.
    bool recoveryWriteFinished(const Status& written);

private:
    QString message_ = QStringLiteral("Ready");
    StatusKind kind_ = StatusKind::outcome;
    // The message is a save's outcome.
    bool isSaveOutcome_ = false;
    // ... and no command has run since.
    bool holdsSaveOutcome_ = false;
    bool commandRanSinceShown_ = false;
    // Said and not yet followed by a successful write.
    bool recoveryFailureSaid_ = false;
    // While the recovery failure is still on the line: the message it replaced.
    struct Replaced {
        QString message;
        StatusKind kind;
        bool isSaveOutcome;
    };
    std::optional<Replaced> beforeRecoveryFailure_;
};
