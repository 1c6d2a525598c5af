#pragma once

#include "models/Result.h"

#include <QString>

#include <optional>

// The one-line status message and who may replace it. A command's outcome always does. The
// recovery file's writer reports later, from the side, and gives way: a save's outcome stands
// until the user's next command, a failing recovery file is said once (not on every stroke)
// until a write succeeds again, and once one does, the failure leaves the line to the message
// it had replaced; to "Ready" when that was a failure too ("… failed: …") and commands have
// run since, since an old failure is not the current state.
class StatusLine {
public:
    const QString& message() const { return message_; }

    // A command's outcome.
    void show(QString message);
    // A save's outcome ("Saved …", "Save failed: …", "Save cancelled"): the user must learn it,
    // so the recovery writer's reports do not replace it before the next command.
    void showSaveOutcome(QString message);
    // A command ran that reports nothing on the line (an edit was recorded).
    void commandRan();
    // The outcome of one write of the recovery file; true when the message changed.
    bool recoveryWriteFinished(const Status& written);

private:
    QString message_ = QStringLiteral("Ready");
    bool holdsSaveOutcome_ = false;
    bool commandRanSinceShown_ = false;
    // Said and not yet followed by a successful write.
    bool recoveryFailureSaid_ = false;
    // While the recovery failure is still on the line: the message it replaced.
    std::optional<QString> beforeRecoveryFailure_;
};
