#include "stores/parts/StatusLine.h"

namespace {

// A description as the end of a sentence: with its full stop, as every other failure has.
QString withFullStop(QString description)
{
    if (!description.endsWith(QLatin1Char('.')) && !description.endsWith(QLatin1Char('!'))
        && !description.endsWith(QLatin1Char('?')))
        description += QLatin1Char('.');
    return description;
}

}

void StatusLine::show(QString message, StatusKind kind)
{
    message_ = std::move(message);
    kind_ = kind;
    isSaveOutcome_ = false;
    holdsSaveOutcome_ = false;
    commandRanSinceShown_ = false;
    beforeRecoveryFailure_.reset();
}

void StatusLine::showSaveOutcome(QString message, StatusKind kind)
{
    show(std::move(message), kind);
    isSaveOutcome_ = true;
    holdsSaveOutcome_ = true;
}

void StatusLine::commandRan()
{
    holdsSaveOutcome_ = false;
    commandRanSinceShown_ = true;
}

bool StatusLine::recoveryWriteFinished(const Status& written)
{
    if (written) {
        recoveryFailureSaid_ = false;
        if (!beforeRecoveryFailure_)
            return false;
        // A failure, or a save's outcome ("Saved …" says the project is as its file), told the
        // state when it was said; once commands have come after it, it no longer does, and the
        // line is ready.
        Replaced replaced = *std::move(beforeRecoveryFailure_);
        beforeRecoveryFailure_.reset();
        if ((replaced.kind == StatusKind::failure || replaced.isSaveOutcome) && commandRanSinceShown_)
            replaced = {QStringLiteral("Ready"), StatusKind::outcome, false};
        message_ = std::move(replaced.message);
        kind_ = replaced.kind;
        isSaveOutcome_ = replaced.isSaveOutcome;
        return true;
    }
    // The previous file is still there. A failure held back behind a save's outcome is said at
    // the first failing write after the next command.
    if (recoveryFailureSaid_ || holdsSaveOutcome_)
        return false;
    recoveryFailureSaid_ = true;
    beforeRecoveryFailure_ = Replaced{std::move(message_), kind_, isSaveOutcome_};
    message_ = QStringLiteral("Autosave failed: ") + withFullStop(written.error());
    kind_ = StatusKind::failure;
    isSaveOutcome_ = false;
    return true;
}
