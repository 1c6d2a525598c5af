#include "PngCorpus.h"

#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "services/io/ProjectImageExportService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

// PNG export of the corpus in PngCorpus (photographs, wallpapers, screenshots, diagrams,
// patterns), each image as a one-layer project written by the export command, from the project
// to the file on disk; beside it what libvips (`vips copy x.png y.png[compression=6]`) and
// ImageMagick (`convert x.png y.png`) write for the same pixels, read from a PNG file, timed as
// whole processes. Either tool is left out where it is not installed. Counters: bytes of each
// file, today's (the history's encoder, what the export wrote before), and the ratios the
// targets name: ours to vips' (≤ 1) and to ImageMagick's (≤ 1.1).
//
// BM_PngFileSize_PhotoExportVsVips times the export of the 4000 × 3000 photo-like image
// against vips writing the same file, alternately in the same run, medians of five each: from
// the open project (its layer decoded, as in the editor), and with the layer read from the
// file first, as vips must.
namespace {

PaintProject oneLayerProject(const QImage& image)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Corpus");
    project.canvasWidth = image.width();
    project.canvasHeight = image.height();
    project.layers = {PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1.0, PngCodec::encode(image)}};
    return project;
}

struct Written {
    qint64 bytes = 0;
    double milliseconds = 0;
};

// Runs a tool on the source file; nothing when it is not installed or fails.
std::optional<Written> runTool(const QString& program, const QStringList& arguments, const QString& output)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QFile::remove(output);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(path, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return Written{QFileInfo(output).size(), ms};
}

std::optional<Written> vipsCopy(const QString& source, const QString& output)
{
    return runTool(QStringLiteral("vips"), {QStringLiteral("copy"), source, output + QStringLiteral("[compression=6]")}, output);
}

std::optional<Written> imageMagickConvert(const QString& source, const QString& output)
{
    return runTool(QStringLiteral("convert"), {source, output}, output);
}

std::optional<Written> exportPng(const PaintProject& project, const QString& output)
{
    QElapsedTimer timer;
    timer.start();
    if (!ProjectImageExportService::save(project, QUrl::fromLocalFile(output), SaveFormat::png).ok())
        return std::nullopt;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return Written{QFileInfo(output).size(), ms};
}

void BM_PngFileSize(benchmark::State& state, const PngCorpus::Entry& entry)
{
    const QImage image = entry.make();
    if (image.isNull()) {
        state.SkipWithError("file missing: run bench/corpus/fetch-photos.sh");
        return;
    }
    QTemporaryDir folder;
    const PaintProject project = oneLayerProject(image);
    // The other tools read the pixels from a file: RGB where they are opaque, as our encoder
    // writes them, so that no tool starts from an alpha channel the pixels do not need.
    const QString source = folder.filePath(QStringLiteral("source.png"));
    {
        QFile file(source);
        if (!project.layers.front().bitmapPNGData || !file.open(QIODevice::WriteOnly)
            || !project.layers.front().bitmapPNGData->writeTo(file)) {
            state.SkipWithError("could not write the source file");
            return;
        }
    }
    const QString ours = folder.filePath(QStringLiteral("ours.png"));
    std::optional<Written> written;
    for (auto _ : state) {
        written = exportPng(project, ours);
        if (!written) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["ours_B"] = double(written->bytes);
    state.counters["today_B"] = double(project.layers.front().bitmapPNGData->size());
    if (const std::optional<Written> vips = vipsCopy(source, folder.filePath(QStringLiteral("vips.png")))) {
        state.counters["vips_B"] = double(vips->bytes);
        state.counters["vips_ms"] = vips->milliseconds;
        state.counters["ours/vips"] = double(written->bytes) / double(vips->bytes);
    }
    if (const std::optional<Written> im = imageMagickConvert(source, folder.filePath(QStringLiteral("im.png")))) {
        state.counters["im_B"] = double(im->bytes);
        state.counters["im_ms"] = im->milliseconds;
        state.counters["ours/im"] = double(written->bytes) / double(im->bytes);
    }
}

const bool registered = [] {
    for (const PngCorpus::Entry& entry : PngCorpus::entries()) {
        const std::string name = std::string("BM_PngFileSize/") + entry.kind + "/" + entry.name;
        benchmark::RegisterBenchmark(name.c_str(), [&entry](benchmark::State& state) { BM_PngFileSize(state, entry); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    return true;
}();

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_PngFileSize_PhotoExportVsVips(benchmark::State& state)
{
    const QImage image = BenchImages::photoLayer();
    const PaintProject project = oneLayerProject(image);
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.png"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || !project.layers.front().bitmapPNGData->writeTo(file)) {
            state.SkipWithError("could not write the source file");
            return;
        }
    }
    std::vector<double> ours, oursFromFile, vips;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const std::optional<Written> mine = exportPng(project, folder.filePath(QStringLiteral("ours.png")));
            // As vips works: the pixels read from the file first (a layer whose PNG is not decoded yet).
            QElapsedTimer timer;
            timer.start();
            QFile file(source);
            PaintProject fromFile = project;
            fromFile.layers.front().bitmapPNGData = file.open(QIODevice::ReadOnly) ? PngData(file.readAll()) : PngData();
            const std::optional<Written> mineFromFile = exportPng(fromFile, folder.filePath(QStringLiteral("ours.png")));
            if (!mine || !mineFromFile) {
                state.SkipWithError("export failed");
                return;
            }
            ours.push_back(mine->milliseconds);
            oursFromFile.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (const std::optional<Written> theirs = vipsCopy(source, folder.filePath(QStringLiteral("vips.png"))))
                vips.push_back(theirs->milliseconds);
        }
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["ours_from_file_ms"] = median(oursFromFile);
    if (!vips.empty()) {
        state.counters["vips_ms"] = median(vips);
        state.counters["ours/vips"] = median(ours) / median(vips);
        state.counters["from_file/vips"] = median(oursFromFile) / median(vips);
    }
}
BENCHMARK(BM_PngFileSize_PhotoExportVsVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
