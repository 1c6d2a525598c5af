/*
 * Times turning a project with one 30 MB layer into JSON and back, with throughput counted in
 * bytes of JSON rather than of layer data. Both benchmarks take the same project, built on first
 * use and then kept for the process. Writing encodes it anew in each pass, while reading encodes
 * it once before its loop and decodes those same bytes every time.
 */
#include "models/codecs/JsonCodec.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Stand-in for the PNG of a 4000 × 3000 photo-like layer (noise over a gradient): such a
// PNG barely compresses, so ~30 MB of high-entropy bytes costs the codec what the real
// PNG would. The bytes are not a decodable PNG; the JSON codec never decodes them.
QByteArray photoLayerPngStandIn()
{
    constexpr qsizetype size = 30 * 1000 * 1000;
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same layer bytes in every run, so timings stay comparable.
    std::mt19937 rng(2024);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned gradient = unsigned((i % 16000) * 255 / 16000);
        // The gradient reaches 254 and the noise 63, so a sum can pass 255 and wraps: 254 + 63 =
        // 317 is stored as 61.
        out[i] = static_cast<unsigned char>(gradient + (rng() & 0x3f));
    }
    return bytes;
}

const PaintProject& photoProject()
{
    static const PaintProject project = [] {
        PaintLayer layer{QUuid::createUuid(), QStringLiteral("Photo"), true, false, 1, PngData(photoLayerPngStandIn())};
        PaintProject p;
        p.id = QUuid::createUuid();
        p.title = QStringLiteral("Photo");
        p.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Pictures/Photo.sablecrest"));
        p.canvasWidth = 4000;
        p.canvasHeight = 3000;
        p.resolutionDPI = 300;
        p.selectedLayerID = layer.id;
        p.layers = {layer};
        p.lastModified = QDateTime::currentDateTimeUtc();
        return p;
    }();
    return project;
}

}

static void BM_Json_WriteProjectWith30MBLayer(benchmark::State& state)
{
    // Fetched ahead of the loop so that generating the layer's bytes is not timed.
    const PaintProject& project = photoProject();
    int64_t bytes = 0;
    for (auto _ : state) {
        auto json = JsonCodec::encodeProject(project);
        if (!json.ok()) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = json->size();
        benchmark::DoNotOptimize(json->constData());
    }
    // Every pass encodes the same project, so the last pass's size stands for all of them.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["json_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Json_WriteProjectWith30MBLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Json_ReadProjectWith30MBLayer(benchmark::State& state)
{
    const QByteArray json = *JsonCodec::encodeProject(photoProject());
    for (auto _ : state) {
        auto project = JsonCodec::decodeProject(json);
        if (!project.ok()) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(project->layers.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * json.size());
}
BENCHMARK(BM_Json_ReadProjectWith30MBLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
