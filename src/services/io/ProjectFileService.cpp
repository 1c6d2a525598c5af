#include "services/io/ProjectFileService.h"

#include "models/CanvasLimits.h"
#include "models/codecs/JsonCodec.h"
#include "models/png/PngCodec.h"
#include "models/png/PngFileEncoder.h"
#include "services/io/ProjectImageExportService.h"
#include "services/io/ProjectPackageFolder.h"
#include "services/io/RegularFileReader.h"
#include "support/ParallelStrips.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace ProjectFileService {
namespace {

constexpr int iconSide = 1024;

// A project's text holds every layer as Base64 PNG: at the canvas cap a photo layer is over a
// gigabyte of text, so several such layers fit. Past this the file is not one Sablecrest
// wrote, and reading it would only exhaust memory.
constexpr qint64 largestProjectFile = qint64(4) << 30;

QString quoted(const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

}

QImage fileIconImage(const QImage& image)
{
    QImage icon(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    if (icon.isNull())
        return icon;
    icon.fill(Qt::transparent);
    if (image.isNull())
        return icon;
    const double w = image.width();
    const double h = image.height();
    // Not capped at 1: a small canvas is enlarged to fill the square along its longer side.
    const double scale = std::min(iconSide / std::max(w, 1.0), iconSide / std::max(h, 1.0));
    const QRectF target((iconSide - w * scale) / 2, (iconSide - h * scale) / 2, w * scale, h * scale);
    QPainter painter(&icon);
    if (scale < 1) {
        // Averaged down in one step, so a large canvas does not alias into noise.
        const QImage reduced = image.scaled(std::max(1, int(std::lround(target.width()))),
                                            std::max(1, int(std::lround(target.height()))), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
        painter.drawImage(target, reduced);
    } else {
        // Enlarged pixels stay sharp, as the editor shows them.
        painter.drawImage(target, image);
    }
    return icon;
}

std::optional<QByteArray> previewPDFData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Sablecrest"));
        // One unit a point, so one canvas pixel is one point of the page.
        writer.setResolution(72);
        const QSizeF pageSize(image.width(), image.height());
        if (!writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                              QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point)))
            return std::nullopt;
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        painter.drawImage(QRectF(QPointF(0, 0), pageSize), image);
        if (!painter.end())
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

Status save(const PaintProject& project, const QUrl& destination, PixelCache* pixels)
{
    if (!destination.isLocalFile() || destination.toLocalFile().isEmpty())
        return Failure{QStringLiteral("Projects can only be saved to a local folder.")};
    // A canvas this program could not have made (not finite, or past the size cap) has no
    // flattened image to preview; refusing here keeps the renderer from trying.
    if (const std::optional<QString> refusal = CanvasLimits::refusal(project.canvasWidth, project.canvasHeight))
        return Failure{*refusal};

    // Layers still being compressed (a large edit just made) are made first: a save writes every
    // byte of the project or nothing.
    if (!project.makeImageBytes())
        return Failure{QStringLiteral("There is not enough memory to save the project. Close other projects or "
                                      "programs and try again.")};

    PaintProject copy = project;
    copy.fileURL = destination;
    copy.lastModified = QDateTime::currentDateTimeUtc();
    // The file keeps its layers deflated harder than the history keeps them, made on other
    // threads while this one draws the previews below from the project's own layers (whose
    // pixels are decoded already). A layer that cannot be compacted is kept as it is.
    PaintProject kept = copy;
    const auto compactLayers = [&kept] {
        ParallelStrips::run(int(kept.layers.size()), [&kept](int i) {
            std::optional<PngData>& png = kept.layers[size_t(i)].bitmapPNGData;
            if (png)
                png = PngFileEncoder::compactLayer(*png);
        });
    };
    std::future<void> compacted;
    try {
        compacted = std::async(std::launch::async, compactLayers);
    } catch (const std::system_error&) {
        compactLayers(); // no thread to be had: here, then
    }

    // The text is streamed into its file from the layers' pieces, never held whole.
    std::vector<ProjectPackageFolder::File> files;
    files.push_back({QStringLiteral("project.json"),
                     [&kept](QIODevice& device) { return JsonCodec::encodeProject(kept, device); }});
    // Previews that cannot be made (no memory for the flattened image) are left out; the
    // project itself is what must be saved.
    const QImage flattened = ProjectImageExportService::render(copy, true, pixels);
    if (!flattened.isNull()) {
        if (const std::optional<PngData> thumbnail = PngCodec::encode(fileIconImage(flattened)))
            files.push_back(ProjectPackageFolder::File::withBytes(QStringLiteral("QuickLook/Thumbnail.png"), thumbnail->bytes()));
        if (const std::optional<QByteArray> preview = previewPDFData(flattened))
            files.push_back(ProjectPackageFolder::File::withBytes(QStringLiteral("QuickLook/Preview.pdf"), *preview));
    }
    if (compacted.valid())
        compacted.wait();
    return ProjectPackageFolder::writeProjectPackage(destination.toLocalFile(), {QStringLiteral("QuickLook")}, files);
}

Result<QByteArray> readProjectData(const QUrl& url)
{
    if (!url.isLocalFile())
        return Failure{QStringLiteral("Only local files can be opened.")};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return Failure{QStringLiteral("The file %1 doesn't exist.").arg(quoted(info.fileName()))};
    const QString path = info.isDir() ? info.absoluteFilePath() + QStringLiteral("/project.json") : info.absoluteFilePath();
    if (info.isDir() && !QFileInfo::exists(path))
        return Failure{QStringLiteral("The project %1 has no project.json.").arg(quoted(info.fileName()))};
    // Read with room for the parser's block scans, so the text is parsed where it lies.
    return RegularFileReader::read(path, largestProjectFile, {true, jsonScanPadding});
}

}
