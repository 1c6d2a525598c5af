/*
 * Times how long a layered project takes to flatten and to save in each image format. Three images
 * are painted in memory, encoded to PNG by layerOf and stacked in one project that photoProject
 * keeps for the whole run. The benchmarks read that project without changing it, so their figures
 * compare the same picture. BM_Export_Save does the saving for each format, and the cwebp variant
 * calls it too.
 */
#include "models/png/PngCodec.h"
#include "services/io/ProjectImageExportService.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

// Export of a 4000 × 3000 photo project with three layers to each image format, from the
// project (layer PNGs) to the file on disk.
namespace {

constexpr int width = 4000;
constexpr int height = 3000;

// Photo-like pixels: smooth light and colour fields with sensor-like noise.
QImage photo()
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same noise on each run, so encoding work and file sizes stay
    // comparable between runs.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            // Light stays between 0.20 and 0.90. At the top left corner it is 0.55, so red there
            // is 255 * 0.9 * 0.55, about 126 before noise.
            const double light = 0.55 + 0.35 * std::sin(6.0 * u + 2.0 * v) * std::cos(4.0 * v - u);
            // The noise has no bounds and qRgb keeps only the low 8 bits of a channel, so without
            // the clamp a value of 260 would wrap to 4.
            const auto channel = [&](double base) { return std::clamp(int(255 * base * light + noise(random)), 0, 255); };
            line[x] = qRgb(channel(0.9 - 0.3 * v), channel(0.6 + 0.3 * u * v), channel(0.4 + 0.5 * v));
        }
    }
    return image;
}

// A translucent overlay: soft shapes over transparency.
QImage overlay()
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before shapes are blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(i * 30, 200, 230, 140));
        // Centres run from x 300 to 3600 over three rows (y 800, 1400, 2000). Neighbours overlap,
        // so translucent colours mix, and the first and last ellipses are cut by the canvas edges.
        painter.drawEllipse(QPointF(300 + i * 300, 800 + (i % 3) * 600), 500, 350);
    }
    return image;
}

// Strokes and text on a mostly empty layer.
QImage annotations()
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 20; ++i)
        painter.drawLine(QPointF(200 + i * 180, 2400), QPointF(400 + i * 170, 2900 - i * 20));
    QFont font;
    font.setPixelSize(160);
    painter.setFont(font);
    painter.drawText(QRectF(200, 200, 3600, 400), Qt::AlignLeft, QStringLiteral("Sablecrest export 4000 × 3000"));
    return image;
}

PaintLayer layerOf(const QImage& image, double opacity)
{
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Layer");
    layer.opacity = opacity;
    layer.bitmapPNGData = PngCodec::encode(image);
    return layer;
}

const PaintProject& photoProject()
{
    // Built on the first call only. The benchmarks call this before their loops, which keeps
    // painting and encoding out of the timing.
    static const PaintProject project = [] {
        PaintProject p;
        p.id = QUuid::createUuid();
        p.title = QStringLiteral("Photo");
        p.canvasWidth = width;
        p.canvasHeight = height;
        p.layers = {layerOf(photo(), 1), layerOf(overlay(), 0.7), layerOf(annotations(), 1)};
        return p;
    }();
    return project;
}

void BM_Export_Render(benchmark::State& state)
{
    const PaintProject& project = photoProject();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectImageExportService::render(project, true));
}
BENCHMARK(BM_Export_Render)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_Save(benchmark::State& state, SaveFormat format, const char* extension)
{
    const PaintProject& project = photoProject();
    QTemporaryDir folder;
    // Each iteration saves to this same path, so from the second one on the file already exists.
    const QString path = folder.filePath(QStringLiteral("photo.") + extension);
    for (auto _ : state) {
        const Status status = ProjectImageExportService::save(project, QUrl::fromLocalFile(path), format);
        if (!status.ok()) {
            state.SkipWithError(status.error().toStdString().c_str());
            break;
        }
    }
    // Read while the temporary folder still exists, since it is deleted on return. A missing file
    // counts as 0.
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK_CAPTURE(BM_Export_Save, png, SaveFormat::png, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, jpeg, SaveFormat::jpeg, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, heic, SaveFormat::heic, "heic")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, webp, SaveFormat::webp, "webp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, tiff, SaveFormat::tiff, "tiff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, svg, SaveFormat::svg, "svg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, bmp, SaveFormat::bmp, "bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, gif, SaveFormat::gif, "gif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Export_Save, jpeg2000, SaveFormat::jpeg2000, "jp2")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_SaveWebPThroughCWebP(benchmark::State& state)
{
    if (!ProjectImageExportService::webPEncoderPath()) {
        state.SkipWithError("cwebp is not installed");
        return;
    }
    // Set only after the check above, so the early return leaves nothing to undo. BM_Export_Save
    // also returns normally after a failed save, so the reset below still runs and later
    // benchmarks are unaffected.
    ProjectImageExportService::Testing::setQtWebPWriterDisabled(true);
    BM_Export_Save(state, SaveFormat::webp, "webp");
    ProjectImageExportService::Testing::resetForTesting();
}
BENCHMARK(BM_Export_SaveWebPThroughCWebP)->Unit(benchmark::kMillisecond)->UseRealTime();

}
