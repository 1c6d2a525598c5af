/*
 * Runs the test helper as a child process and judges it by its exit code and by phrases in its
 * output. The fixture supplies fresh folders and an environment built up from nothing. One test
 * wraps the helper in dbus-run-session and passes it the keyring daemon's path; the other starts
 * it directly with a bus address that leads nowhere.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The key store against a real keyring: a child process (the test helper) talks to
// gnome-keyring-daemon in a private D-Bus session with a temporary home, so the user's own
// keyring is never touched. The tools are part of the install script's packages: their
// absence is a failure, not a reason to skip.

namespace {

// The tests check finished before exitCode, since a run that timed out or never started has no
// exit code of its own. An exitCode of -1 also stands for a child that crashed or was killed.
struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no child starts without
        // its folders.
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"home", "data", "config", "cache", "runtime"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QLatin1String(folder)));
        // XDG_RUNTIME_DIR is meant to be accessible to its owner alone, whatever the umask gave
        // the new folder.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Nothing from the user's session reaches the child: no display, no session bus.
    QProcessEnvironment isolatedEnvironment() const
    {
        QProcessEnvironment env;
        // PATH is the one value taken from the parent, so that the child finds the same installed
        // tools.
        env.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"),
                                                                                           QStringLiteral("/usr/bin:/bin")));
        env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }

    static ChildRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        QProcess child;
        child.setProcessEnvironment(env);
        // Error output joins normal output, so a failed expectation prints the child's diagnostics
        // too.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, arguments);
        ChildRun result;
        result.finished = child.waitForFinished(30'000);
        if (!result.finished) {
            // The second wait lets the killed child be reaped before its output and exit status
            // are read; a kill counts as a crash exit, so exitCode becomes -1.
            child.kill();
            child.waitForFinished(5000);
        }
        result.output = QString::fromUtf8(child.readAll());
        result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return result;
    }

    // GoogleTest builds a new fixture for each test, so each starts with empty folders, removed
    // again with this member.
    QTemporaryDir home;
    const QString helper = QStringLiteral(SABLECREST_TEST_HELPER_BINARY);
};

TEST_F(SecretServiceKeyringTest, SavesLoadsReplacesAndDeletesInARealKeyring)
{
    const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    ASSERT_FALSE(dbusRunSession.isEmpty()) << "dbus-run-session is missing (package dbus); run scripts/install-deps.sh";
    ASSERT_FALSE(keyringDaemon.isEmpty()) << "gnome-keyring-daemon is missing (package gnome-keyring)";

    // What follows "--" is the command to run inside the new session. dbus-run-session ends with
    // that command's exit code, so the check below sees the helper's own result.
    const ChildRun child = run(dbusRunSession, {QStringLiteral("--"), helper, QStringLiteral("keyring-roundtrip"), keyringDaemon},
                               isolatedEnvironment());
    ASSERT_TRUE(child.finished) << "the keyring run did not end within 30 s:\n" << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // The phrases show that each step was reached, which exit code 0 alone would not; their order
    // is not checked.
    for (const char* step : {"keyring running", "absent at start", "saved and loaded", "replaced", "refused a line break", "deleted"})
        EXPECT_TRUE(child.output.contains(QLatin1String(step))) << step << "\n" << child.output.toStdString();
}

TEST_F(SecretServiceKeyringTest, WithoutASecretServiceSavingExplainsAndLoadingFindsNoKey)
{
    QProcessEnvironment env = isolatedEnvironment();
    // The socket path lies in the fresh runtime folder, where nothing creates it, so connecting
    // fails. With no address set at all, a D-Bus client may look for a bus in other ways.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("runtime/no-bus-here")));
    const ChildRun child = run(helper, {QStringLiteral("keyring-absent")}, env);
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    // The helper is expected to exit normally even without a bus: saving reports an error, while
    // loading reports an absent key.
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String("save error: The keyring could not save the key"))) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String("load: absent"))) << child.output.toStdString();
}

}
