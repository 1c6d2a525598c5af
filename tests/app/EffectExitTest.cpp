#include "common/TemporaryHome.h"
#include "helper/EffectExit.h"
#include "models/png/PngCodec.h"
#include "services/io/AppPersistenceService.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// A quit or a logout (SIGTERM) while an effect works on a large layer does not leave a window that
// answers nothing until the effect is done: the effect stops at its next band, the window goes on
// answering until it has, and the program ends with status 0. The effect never lands, and the
// recovery file holds the project as it was before it.
TEST(EffectExit, AQuitOrASignalDuringAnEffectStopsItAndKeepsTheProjectAsBefore)
{
    for (const char* way : {"quit", "signal"}) {
        SCOPED_TRACE(way);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess child;
        child.setProcessEnvironment(childProcessEnvironment(home));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), {QStringLiteral("effect-exit"), QString::fromLatin1(way)});
        ASSERT_TRUE(child.waitForStarted(5000));
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            FAIL() << "the program kept running";
        }
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const QList<QByteArray> report = child.readAllStandardOutput().split('\n');
        ASSERT_GE(report.size(), 3);
        EXPECT_EQ(report[0], QByteArray("stopped yes")) << "the effect's work was never asked to stop";
        EXPECT_EQ(report[1], QByteArray("answered yes")) << "the window answered nothing while the effect stopped";
        EXPECT_EQ(report[2], QByteArray("steps 1")) << "the effect landed";

        const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(
            home.filePath(QStringLiteral("data/Sablecrest/Autosave/Recovery.sablecrestsession")));
        ASSERT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
        ASSERT_EQ(read.session->projects.size(), 1u);
        const PaintProject& kept = read.session->projects.front();
        ASSERT_EQ(kept.layers.size(), 1u);
        ASSERT_TRUE(kept.layers.front().bitmapPNGData);
        const std::optional<QImage> pixels = PngCodec::decode(*kept.layers.front().bitmapPNGData);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(pixels->convertToFormat(QImage::Format_ARGB32_Premultiplied) == EffectExit::layerPixels())
            << "the recovery file does not hold the project as it was before the effect";
    }
}
