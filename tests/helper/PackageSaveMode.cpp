#include "models/png/PngCodec.h"
#include "services/io/ProjectFileService.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// Modes that save project packages for the package tests:
//   package-save <dest> <seed>           saves a new package over <dest> again and again,
//                                        printing "ready" once and "saved <n>" after each
//                                        save, until it is killed;
//   package-save-limited <dest> <bytes>  saves once with files limited to <bytes> bytes
//                                        (a full disk), printing the failure; exit 3 on
//                                        failure, 0 on success;
//   package-save-unprivileged <dest>     saves once as the user "nobody" when started by the
//                                        superuser (whom permissions do not bind), printing
//                                        the failure; exit 3 on failure, 0 on success.
namespace {

PaintProject noiseProject(quint64 seed, int number)
{
    QRandomGenerator random(seed * 7919 + quint64(number));
    QImage pixels(192, 128, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Noise");
    layer.bitmapPNGData = PngCodec::encode(pixels);
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Save %1-%2").arg(seed).arg(number);
    project.canvasWidth = pixels.width();
    project.canvasHeight = pixels.height();
    project.selectedLayerID = layer.id;
    project.layers = {layer};
    project.lastModified = QDateTime::currentDateTimeUtc();
    return project;
}

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int saveRepeatedly(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return 2;
    const QUrl destination = QUrl::fromLocalFile(arguments[0]);
    const quint64 seed = arguments[1].toULongLong();
    // Built before "ready", so the parent's kills fall inside saves rather than set-up.
    const PaintProject project = noiseProject(seed, 0);
    printLine("ready");
    for (int number = 1;; ++number) {
        PaintProject next = project;
        next.title = QStringLiteral("Save %1-%2").arg(seed).arg(number);
        const Status saved = ProjectFileService::save(next, destination);
        if (!saved) {
            QTextStream(stderr) << saved.error() << "\n";
            return 1;
        }
        printLine("saved " + QByteArray::number(number));
    }
}

int saveWithFileSizeLimit(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return 2;
    const QUrl destination = QUrl::fromLocalFile(arguments[0]);
    const PaintProject project = noiseProject(1, 1);
    // Past the limit a write fails with EFBIG, as on a full disk, instead of raising SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = rlim_t(arguments[1].toULongLong());
    const struct rlimit fileSize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 2;
    const Status saved = ProjectFileService::save(project, destination);
    if (saved)
        return 0;
    printLine(saved.error().toUtf8());
    return 3;
}

int saveUnprivileged(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return 2;
    const PaintProject project = noiseProject(2, 2);
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        return 2;
    const Status saved = ProjectFileService::save(project, QUrl::fromLocalFile(arguments[0]));
    if (saved)
        return 0;
    printLine(saved.error().toUtf8());
    return 3;
}

}

int runPackageSaveMode(const QString& mode, const QStringList& arguments)
{
    if (mode == QLatin1String("package-save"))
        return saveRepeatedly(arguments);
    if (mode == QLatin1String("package-save-limited"))
        return saveWithFileSizeLimit(arguments);
    if (mode == QLatin1String("package-save-unprivileged"))
        return saveUnprivileged(arguments);
    QTextStream(stderr) << "unknown mode " << mode << "\n";
    return 2;
}
