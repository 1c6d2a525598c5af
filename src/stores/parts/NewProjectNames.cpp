/*
 * Names new projects from two counters, and raises those counters from the titles of recovered
 * projects so that numbering continues after them.
 */
#include "stores/parts/NewProjectNames.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

QString NewProjectNames::nextUntitledTitle()
{
    ++untitledCount_;
    return untitledCount_ == 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(untitledCount_);
}

// A bare title counts as 1, and a numbered one as its number: "Untitled" and "Untitled 7" raise
// the counter to 7, so the next name is "Untitled 8". Zero or negative numbers match the pattern
// but change nothing, since a counter is never lowered.
void NewProjectNames::updateUntitledCountersFromRecoveredProjects(const std::vector<PaintProject>& projects)
{
    static const QRegularExpression numbered(QStringLiteral("^(Untitled|Pasted Image) ([+-]?[0-9]+)$"));
    for (const PaintProject& project : projects) {
        int* counter = nullptr;
        int number = 0;
        if (project.title == QLatin1String("Untitled")) {
            counter = &untitledCount_;
            number = 1;
        } else if (project.title == QLatin1String("Pasted Image")) {
            counter = &pastedCount_;
            number = 1;
        } else if (const QRegularExpressionMatch match = numbered.match(project.title); match.hasMatch()) {
            bool ok = false;
            number = match.captured(2).toInt(&ok);
            // A number the counter could not step past names nothing this program made.
            if (!ok || number == INT_MAX)
                continue;
            counter = match.captured(1) == QLatin1String("Untitled") ? &untitledCount_ : &pastedCount_;
        }
        if (counter)
            *counter = std::max(*counter, number);
    }
}
