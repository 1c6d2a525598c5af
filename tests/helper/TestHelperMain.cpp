/*
 * Runs one test mode, named by the first command-line argument, and hands its return value to the
 * parent as the exit code. Modes that take the raw argv are matched before any application object
 * exists; the others run under the QApplication made here and receive only the arguments after the
 * mode's name. A missing or unknown mode ends in the usage text.
 */
#include "common/QtPoolThreads.h"

#include <QApplication>
#include <QTextStream>

// Declared by hand, so the parameter types must match each definition's or the program doesn't
// link.
int runClipboard(const QStringList& arguments);
int runDialogsOnScreen(const QStringList& arguments);
int runEditorLayout(const QStringList& arguments);
int runEffectExit(int argc, char** argv);
int runImageExport(const QStringList& arguments);
int runProgramExit(int argc, char** argv);
int runPackageSaveMode(const QString& mode, const QStringList& arguments);
int runRecoveryEdits(const QStringList& arguments);
int runRecoveryWrite(const QStringList& arguments);
int runSettingsFullDisk(const QStringList& arguments);
int runSideBySide(const QStringList& arguments);
int runSingleInstance(const QStringList& arguments);
int runKeyringMode(const QString& mode, const QStringList& arguments);
int runStartUpSignal(int argc, char** argv);
int runStartUpWindows(const QStringList& arguments);
int runTerminationSignal(const QStringList& arguments);
int runWindowFrame(const QStringList& arguments);

// Child process for tests that need a process of their own (crash safety, a private D-Bus
// session, a display scale of its own). Each test registers a mode here; the parent starts
// this program with the mode's name.
int main(int argc, char** argv)
{
    // Headless; a parent may choose the headless screens (offscreen:configfile=...).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stands ahead of the dispatch so that it has run for the raw argv modes too.
    startQtPoolThreadsUnchecked();
    // Makes its own application object, after what must come before it.
    if (argc > 1 && qstrcmp(argv[1], "start-up-signal") == 0)
        return runStartUpSignal(argc, argv);
    // The whole argv is passed on, so a mode's own arguments begin at argv[2].
    if (argc > 1 && qstrcmp(argv[1], "program-exit") == 0)
        return runProgramExit(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "effect-exit") == 0)
        return runEffectExit(argc, argv);
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // takeFirst() must not be called on an empty list. Otherwise it also removes the name:
    // "recovery-edits 5" leaves just "5" for the mode.
    const QString mode = arguments.isEmpty() ? QString() : arguments.takeFirst();
    // A prefix match, so the full name goes along to tell the variants apart. A new mode whose
    // name begins this way would never reach the tests below.
    if (mode.startsWith(QLatin1String("package-save")))
        return runPackageSaveMode(mode, arguments);
    if (mode == QLatin1String("recovery-edits"))
        return runRecoveryEdits(arguments);
    if (mode == QLatin1String("image-export"))
        return runImageExport(arguments);
    if (mode == QLatin1String("recovery-write"))
        return runRecoveryWrite(arguments);
    // The hyphen is part of the prefix: a bare "keyring" falls through to the usage text.
    if (mode.startsWith(QLatin1String("keyring-")))
        return runKeyringMode(mode, arguments);
    if (mode == QLatin1String("clipboard"))
        return runClipboard(arguments);
    if (mode == QLatin1String("dialogs-on-screen"))
        return runDialogsOnScreen(arguments);
    if (mode == QLatin1String("editor-layout"))
        return runEditorLayout(arguments);
    if (mode == QLatin1String("start-up-windows"))
        return runStartUpWindows(arguments);
    if (mode == QLatin1String("side-by-side"))
        return runSideBySide(arguments);
    if (mode == QLatin1String("single-instance"))
        return runSingleInstance(arguments);
    if (mode == QLatin1String("settings-full-disk"))
        return runSettingsFullDisk(arguments);
    if (mode == QLatin1String("termination-signal"))
        return runTerminationSignal(arguments);
    if (mode == QLatin1String("window-frame"))
        return runWindowFrame(arguments);
    // An empty mode gets here as well, since it equals no name and starts with no prefix.
    QTextStream(stderr) << "usage: sablecrest_test_helper <mode> [args]\n";
    return 2;
}
