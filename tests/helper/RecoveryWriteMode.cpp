#include "services/io/AppPersistenceService.h"

#include <QTextStream>

// "recovery-write <Autosave folder>": writes an empty recovery session into the folder, for
// tests that need a disk the test process itself cannot have (a read-only mount in a namespace
// of the child's own). Prints "written" or the failure's description.
int runRecoveryWrite(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    PaintAutosaveSession session;
    const Status written = AppPersistenceService::writeAutosavedSession(arguments[0], session);
    QTextStream(stdout) << (written ? QStringLiteral("written") : written.error()) << Qt::endl;
    return 0;
}
