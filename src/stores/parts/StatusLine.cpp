#include "stores/parts/StatusLine.h"

namespace {

// Failures read "<verb> failed: <description>", whatever the command.
bool reportsFailure(const QString& message)
{
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    return colon > 0 && QStringView(message).left(colon).endsWith(QLatin1String(" failed"));
}

// A description as the end of a sentence: with its full stop, as every other failure has.
QString withFullStop(QString description)
{
    if (!description.endsWith(QLatin1Char('.')) && !description.endsWith(QLatin1Char('!'))
        && !description.endsWith(QLatin1Char('?')))
        description += QLatin1Char('.');
    return description;
}

}

void StatusLine::show(QString message)
{
    message_ = std::move(message);
    holdsSaveOutcome_ = false;
    commandRanSinceShown_ = false;
    beforeRecoveryFailure_.reset();
}

void StatusLine::showSaveOutcome(QString message)
{
    show(std::move(message));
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
        // An earlier failure that commands have come after is over as well: the line is ready.
        const bool stale = reportsFailure(*beforeRecoveryFailure_) && commandRanSinceShown_;
        message_ = stale ? QStringLiteral("Ready") : *std::move(beforeRecoveryFailure_);
        beforeRecoveryFailure_.reset();
        return true;
    }
    // The previous file is still there. A failure held back behind a save's outcome is said at
    // the first failing write after the next command.
    if (recoveryFailureSaid_ || holdsSaveOutcome_)
        return false;
    recoveryFailureSaid_ = true;
    beforeRecoveryFailure_ = std::move(message_);
    message_ = QStringLiteral("Autosave failed: ") + withFullStop(written.error());
    return true;
}
