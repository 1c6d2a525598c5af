#pragma once

// For test files built with SABLECREST_TEST_HELPER_BINARY: the test helper in a child process
// of its own, on one headless screen at a display scale of its own.

#include "common/TemporaryHome.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Runs the helper with `arguments` (its mode first) on a screen `screenPixels` in size, with a
// window manager's frames, under QT_SCALE_FACTOR `scale`, in a home of its own. Its standard
// output, or nothing when it did not end with status 0.
inline std::optional<QString> runHelperOnScreen(const QSize& screenPixels, const QString& scale, const QStringList& arguments)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    QFile screens(home.filePath(QStringLiteral("screens.json")));
    if (!screens.open(QIODevice::WriteOnly))
        return std::nullopt;
    screens.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "test", "x": 0, "y": 0, )"
                                 R"("width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                      .arg(screenPixels.width())
                      .arg(screenPixels.height())
                      .toUtf8());
    screens.close();
    QProcess child;
    QProcessEnvironment environment = childProcessEnvironment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), arguments);
    if (!child.waitForFinished(120'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(child.readAllStandardOutput());
}

// "x y w h" from four words of a line, starting at `first`.
inline QRect rectFromWords(const QStringList& words, int first)
{
    return QRect(words[first].toInt(), words[first + 1].toInt(), words[first + 2].toInt(), words[first + 3].toInt());
}
