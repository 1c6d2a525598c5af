#include "RecoveryEdits.h"

#include "services/platform/RecoveryPreferences.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"

#include <QTextStream>

// Child of the recovery crash test: restores whatever the last run left (as the program does
// at start), then records a stream of edits with persistence on until it is killed.
int runRecoveryEdits(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const quint32 seed = arguments[0].toUInt();
    UserDefaults::setValue(QLatin1String(RecoveryPreferences::historyEntryLimitKey), 10);

    ProjectStore store(true);
    const PaintProject first = RecoveryEdits::state(seed, 0);
    store.setOpenProjects({first});
    store.setActiveProjectID(first.id);
    QTextStream out(stdout);
    for (int step = 0; step < 100'000; ++step) {
        store.setOpenProject(0, RecoveryEdits::state(seed, step));
        store.recordHistory(first.id, QStringLiteral("Edit"), QStringLiteral("pencil"));
        // Files are written in the background; the parent takes the first line to mean that a
        // write has finished (and cleared what an earlier kill left), so the first one is awaited.
        if (step == 0)
            store.waitForRecoveryWrites();
        out << step << Qt::endl;
    }
    return 0;
}
