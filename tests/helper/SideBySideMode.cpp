#include "RecoveryEdits.h"

#include "stores/ProjectStore.h"

#include <QTextStream>

// Child of the side-by-side recovery test, "side-by-side <seed>": a program's store with
// persistence on, as main makes it. It prints how many projects it restored ("restored <n>"),
// opens the project RecoveryEdits::state(seed, 0) beside them, edits it into state (seed, 1) as a
// step and, once that step is written, prints "written". Then it waits for a line on its input: "quit" ends the
// recovery session as a normal quit does and prints "quit"; anything else, or the input closing,
// ends the program without.
int runSideBySide(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    ProjectStore store(true);
    QTextStream out(stdout);
    out << "restored " << store.openProjects().size() << Qt::endl;
    std::vector<PaintProject> projects = store.openProjects();
    const quint32 seed = arguments[0].toUInt();
    const PaintProject project = RecoveryEdits::state(seed, 0);
    projects.push_back(project);
    store.setOpenProjects(std::move(projects));
    store.setActiveProjectID(project.id);
    store.recordHistory(project.id, QStringLiteral("Open"), QStringLiteral("doc"));
    store.setOpenProject(int(store.openProjects().size()) - 1, RecoveryEdits::state(seed, 1));
    store.recordHistory(project.id, QStringLiteral("Edit"), QStringLiteral("pencil"));
    store.waitForRecoveryWrites();
    out << "written" << Qt::endl;
    if (QTextStream(stdin).readLine() == QLatin1String("quit")) {
        store.endRecoverySession();
        out << "quit" << Qt::endl;
    }
    return 0;
}
