/*
 * Writes an already flattened image as WebP, through Qt's own writer when it has one and otherwise
 * by running cwebp on a temporary PNG. Both routes bring the encoded bytes back into memory and
 * finish in writeAtomically, so cwebp never touches the destination itself. The choice of route,
 * the encoder search and the time limit come from one process-wide settings object that the
 * Testing functions change. It has no lock, so change it only while no export is running on
 * another thread.
 */
#include "services/io/ProjectImageExportService.h"

#include "models/png/PngCodec.h"
#include "services/io/ProjectImageExportWriters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace ProjectImageExportService {
namespace {

// Given both to Qt's writer and to cwebp's -q, so the two routes ask for the same quality.
constexpr int webPQuality = 92;
// cwebp takes well under a second for a photo; a minute means it hangs.
constexpr int defaultEncoderTimeoutMs = 60'000;

struct WebPSettings {
    bool qtWriterDisabled = false;
    QStringList encoderCandidates{QStringLiteral("/usr/bin/cwebp")};
    int encoderTimeoutMs = defaultEncoderTimeoutMs;
};

WebPSettings& settings()
{
    static WebPSettings value;
    return value;
}

bool qtCanWriteWebP()
{
    // Asked anew for each export, so the test switch takes effect on the next one.
    return !settings().qtWriterDisabled && QImageWriter::supportedImageFormats().contains("webp");
}

// Runs cwebp on a PNG copy of the image in a private temporary folder (0700, removed with
// everything in it when this returns) and returns what it wrote. The encoder is started with
// an argument list, never through a shell, and killed when it outlives its time limit.
Result<QByteArray> encodeWithCWebP(const QImage& image, const QString& encoder)
{
    // Declared before the files and the process, so it is destroyed after them and the folder is
    // removed last.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Sablecrest-XXXXXX"));
    if (!folder.isValid())
        return Failure{QStringLiteral("A temporary folder for the WebP encoder could not be made: %1")
                           .arg(folder.errorString())};
    const std::optional<PngData> png = PngCodec::encode(image);
    if (!png || png->isEmpty())
        return failure(ExportError::encodingFailed);
    const QString input = folder.filePath(QStringLiteral("image.png"));
    const QString output = folder.filePath(QStringLiteral("image.webp"));
    QFile pngFile(input);
    // The flush brings out errors of buffered writes here, while they can still be reported, and
    // makes the PNG complete before cwebp reads it.
    if (!pngFile.open(QIODevice::WriteOnly) || !png->writeTo(pngFile) || !pngFile.flush())
        return Failure{QStringLiteral("The image for the WebP encoder could not be written: %1").arg(pngFile.errorString())};
    pngFile.close();

    QProcess process;
    process.setProgram(encoder);
    process.setArguments({QStringLiteral("-quiet"), QStringLiteral("-q"), QString::number(webPQuality), input,
                          QStringLiteral("-o"), output});
    // With null devices the encoder can neither wait for input nor fill an output pipe nobody
    // reads. Its error messages go to this program's own standard error.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted())
        return Failure{QStringLiteral("The WebP encoder could not be started: %1").arg(process.errorString())};
    if (!process.waitForFinished(settings().encoderTimeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so it is gone before its folder is removed.
        process.waitForFinished();
        return failure(ExportError::encodingFailed);
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failure(ExportError::encodingFailed);
    QFile webp(output);
    if (!webp.open(QIODevice::ReadOnly))
        return failure(ExportError::encodingFailed);
    const QByteArray bytes = webp.readAll();
    if (bytes.isEmpty())
        return failure(ExportError::encodingFailed);
    return bytes;
}

}

std::optional<QString> webPEncoderPath()
{
    for (const QString& candidate : settings().encoderCandidates) {
        const QFileInfo info(candidate);
        // Both tests are needed, since a folder can carry the executable permission too. The first
        // candidate that passes wins, so the order of the list is the order of preference.
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

namespace detail {

Status writeWebP(const QImage& image, const QString& path)
{
    if (image.isNull())
        return failure(ExportError::encodingFailed);
    // The route is settled here: if Qt's writer is present but fails, the export fails and cwebp
    // is not tried.
    if (qtCanWriteWebP()) {
        const std::optional<QByteArray> bytes = encodeWithQt(image, "webp", webPQuality);
        if (!bytes || bytes->isEmpty())
            return failure(ExportError::encodingFailed);
        return writeAtomically(path, *bytes);
    }
    const std::optional<QString> encoder = webPEncoderPath();
    if (!encoder)
        return failure(ExportError::webPEncoderUnavailable);
    const Result<QByteArray> bytes = encodeWithCWebP(image, *encoder);
    if (!bytes)
        return bytes.failure();
    return writeAtomically(path, *bytes);
}

}

namespace Testing {

void setQtWebPWriterDisabled(bool disabled)
{
    settings().qtWriterDisabled = disabled;
}

void setWebPEncoderCandidates(const QStringList& paths)
{
    settings().encoderCandidates = paths;
}

void setWebPEncoderTimeout(int milliseconds)
{
    settings().encoderTimeoutMs = milliseconds;
}

void resetForTesting()
{
    // A fresh value restores all three defaults together. The rendering hook is kept outside these
    // settings, so it is cleared through its own setter.
    settings() = WebPSettings{};
    setBeforeRendering({});
}

}
}
