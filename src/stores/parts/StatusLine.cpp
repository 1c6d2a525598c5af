#include "stores/parts/StatusLine.h"

void StatusLine::show(QString message)
{
    message_ = std::move(message);
    holdsSaveOutcome_ = false;
    beforeRecoveryFailure_.reset();
}

void StatusLine::showSaveOutcome(QString message)
{
    show(std::move(message));
    holdsSaveOutcome_ = true;
}

bool StatusLine::recoveryWriteFinished(const Status& written)
{
    if (written) {
        recoveryFailureSaid_ = false;
        if (!beforeRecoveryFailure_)
            return false;
        message_ = *std::move(beforeRecoveryFailure_);
        beforeRecoveryFailure_.reset();
        return true;
    }
    // The previous file is still there. A failure held back behind a save's outcome is said at
    // the first failing write after the next command.
    if (recoveryFailureSaid_ || holdsSaveOutcome_)
        return false;
    recoveryFailureSaid_ = true;
    beforeRecoveryFailure_ = std::move(message_);
    message_ = QStringLiteral("Autosave failed: ") + written.error();
    return true;
}
