#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// A read-only disk for one child process: a tmpfs mounted at `disk` in the child's own user and
// mount namespaces, prepared by the shell command `prepare` (run inside the disk) and then made
// read-only, on which the test helper runs with `arguments`. Answers what the helper printed.
inline QString runHelperOnReadOnlyDisk(const QString& helper, const QString& disk, const QString& prepare,
                                       const QStringList& arguments)
{
    const QString script = QStringLiteral(
        "mount -t tmpfs tmpfs \"$1\" && cd \"$1\" && %1 && cd / && mount -o remount,ro \"$1\" "
        "&& shift && exec \"$@\"").arg(prepare);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                                       QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                       QStringLiteral("sh"), disk, helper}
                                               + arguments);
    EXPECT_TRUE(child.waitForFinished(30'000));
    EXPECT_EQ(child.exitCode(), 0);
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// Whether this system lets a process have user and mount namespaces of its own.
inline bool canMountReadOnlyDisks()
{
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                                         QStringLiteral("true")}) == 0;
}
