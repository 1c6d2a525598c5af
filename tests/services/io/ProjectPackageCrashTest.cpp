#include "services/io/ProjectFileService.h"

#include "models/codecs/JsonCodec.h"
#include "models/png/PngCodec.h"
#include "services/io/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

namespace {

using PackageTestSupport::filesUnder;
using PackageTestSupport::readAll;

// The title of the complete, readable package at `path`, or a description of what is wrong.
QString titleOfCompletePackage(const QString& path)
{
    const QStringList expected = {QStringLiteral("QuickLook/Preview.pdf"), QStringLiteral("QuickLook/Thumbnail.png"),
                                  QStringLiteral("project.json")};
    if (!QFileInfo(path).isDir())
        return QStringLiteral("<no package folder>");
    if (filesUnder(path) != expected)
        return QStringLiteral("<files: %1>").arg(filesUnder(path).join(u','));
    const Result<PaintProject> project = JsonCodec::decodeProject(readAll(path + QStringLiteral("/project.json")));
    if (!project.ok())
        return QStringLiteral("<project.json: %1>").arg(project.error());
    const std::optional<QImage> thumbnail = PngCodec::decode(PngData(readAll(path + QStringLiteral("/QuickLook/Thumbnail.png"))));
    if (!thumbnail || thumbnail->size() != QSize(1024, 1024))
        return QStringLiteral("<thumbnail>");
    const QByteArray pdf = readAll(path + QStringLiteral("/QuickLook/Preview.pdf"));
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF"))
        return QStringLiteral("<preview>");
    return project.value().title;
}

PaintProject smallProject(const QString& title)
{
    QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::darkCyan);
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.bitmapPNGData = PngCodec::encode(pixels);
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = 16;
    project.canvasHeight = 16;
    project.selectedLayerID = layer.id;
    project.layers = {layer};
    project.lastModified = QDateTime::currentDateTimeUtc();
    return project;
}

// A helper process saves packages over one destination in a loop and is killed with SIGKILL
// at random moments. Whenever it dies, the destination holds the package as it was before or
// as one save wrote it, whole; the hidden folders a killed save leaves go with the next save.
TEST(ProjectPackageCrash, AKilledSaveLeavesTheOldOrTheNewPackageWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString destination = folder.filePath(QStringLiteral("Crash.sablecrest"));
    ASSERT_TRUE(ProjectFileService::save(smallProject(QStringLiteral("Original")), QUrl::fromLocalFile(destination)).ok());

    // How long one save takes here, so that the kills spread over whole saves: the writing,
    // the exchange, the removal of the old package and the tidying after it.
    qint64 saveMicroseconds = 0;
    {
        QProcess helper;
        helper.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                     {QStringLiteral("package-save"), destination, QStringLiteral("0")});
        QByteArray output;
        QElapsedTimer timer;
        while (!output.contains("saved 4\n")) {
            ASSERT_TRUE(helper.waitForReadyRead(20000)) << helper.readAllStandardError().constData();
            output += helper.readAllStandardOutput();
            if (output.contains("saved 1\n") && !timer.isValid())
                timer.start();
        }
        saveMicroseconds = std::max<qint64>(timer.nsecsElapsed() / 3000, 1000);
        helper.kill();
        helper.waitForFinished(10000);
    }

    QRandomGenerator random(20240611);
    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    int killsAfterASave = 0;
    QString lastTitle = titleOfCompletePackage(destination);
    ASSERT_TRUE(lastTitle.startsWith(QStringLiteral("Save 0-"))) << lastTitle.toStdString();
    // At least a dozen kills however slow the machine is, more while time allows.
    const auto runRound = [&](int round, bool waitForASave) {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                     {QStringLiteral("package-save"), destination, QString::number(round + 1)});
        ASSERT_TRUE(helper.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("ready\n")) {
            ASSERT_TRUE(helper.waitForReadyRead(10000)) << helper.readAllStandardError().constData();
            output += helper.readAllStandardOutput();
        }
        if (waitForASave) {
            while (!output.contains("saved")) {
                ASSERT_TRUE(helper.waitForReadyRead(30000)) << helper.readAllStandardError().constData();
                output += helper.readAllStandardOutput();
            }
        }
        QThread::usleep(random.bounded(saveMicroseconds * 3)); // a moment picked at random, not a wait for anything
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));
        output += helper.readAllStandardOutput();
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit) << "the helper stopped by itself: "
                                                            << helper.readAllStandardError().constData();
        ++kills;
        if (output.contains("saved"))
            ++killsAfterASave;

        const QString title = titleOfCompletePackage(destination);
        const QString thisRound = QStringLiteral("Save %1-").arg(round + 1);
        EXPECT_TRUE(title == lastTitle || title.startsWith(thisRound))
            << "round " << round << ": " << title.toStdString() << " (before: " << lastTitle.toStdString() << ")";
        if (!title.startsWith(u'<'))
            lastTitle = title;
    };
    // The last rounds wait for a finished save before the random delay, so that some kill
    // always falls after one, however the machine's load stretches the timing.
    const int forcedRounds = 3;
    int round = 0;
    for (; round < 12 || (round < 50 && clock.elapsed() < 9000); ++round)
        runRound(round, false);
    for (int extra = 0; extra < forcedRounds; ++extra, ++round)
        runRound(round, true);
    RecordProperty("kills", kills);
    RecordProperty("saveMicroseconds", int(saveMicroseconds));
    EXPECT_GT(killsAfterASave, 0) << "no kill fell after a finished save";

    ASSERT_TRUE(ProjectFileService::save(smallProject(QStringLiteral("Final")), QUrl::fromLocalFile(destination)).ok());
    EXPECT_EQ(titleOfCompletePackage(destination), QStringLiteral("Final"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Crash.sablecrest")});
}

}
