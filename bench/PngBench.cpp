#include "BenchImages.h"

#include "models/png/PngCodec.h"

#include <QBuffer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

// PNG encode and decode of a 4000 × 3000 layer: our codec against Qt's own PNG writer and
// reader with their default settings. Argument 0 is the photo-like layer, 1 flat artwork.

namespace {

const QImage& layer(int which)
{
    static const QImage photo = BenchImages::photoLayer();
    static const QImage flat = BenchImages::flatArtLayer();
    return which == 0 ? photo : flat;
}

QByteArray qtEncode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray& qtBytes(int which)
{
    static const QByteArray photo = qtEncode(layer(0));
    static const QByteArray flat = qtEncode(layer(1));
    return which == 0 ? photo : flat;
}

const PngData& ourBytes(int which)
{
    static const PngData photo = *PngCodec::encode(layer(0));
    static const PngData flat = *PngCodec::encode(layer(1));
    return which == 0 ? photo : flat;
}

// CPU time of every thread of the process, in milliseconds: our codec spreads its work,
// so wall time alone depends on how busy the other cores are.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void reportCpu(benchmark::State& state, double startMs)
{
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["allThreadsCpuMs"] = (processCpuMs() - startMs) / iterations;
}

void reportSizes(benchmark::State& state, qsizetype bytes, int which)
{
    state.counters["bytes"] = double(bytes);
    state.counters["vsQtSize"] = double(bytes) / double(qtBytes(which).size());
}

void BM_Png_EncodeOurs(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QImage& image = layer(which);
    qsizetype size = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        std::optional<PngData> png = PngCodec::encode(image);
        size = png ? png->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, size, which);
}

void BM_Png_EncodeQt(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QImage& image = layer(which);
    qsizetype size = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        size = qtEncode(image).size();
        benchmark::DoNotOptimize(size);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, size, which);
}

// Uncached, as when a project is opened; the premultiplied pixels are what the editor uses.
void BM_Png_DecodeOurs(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray& bytes = ourBytes(which).bytes();
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        std::optional<QImage> image = PngCodec::decode(PngData(bytes));
        benchmark::DoNotOptimize(image);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, bytes.size(), which);
}

void BM_Png_DecodeOursFromQtFile(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray& bytes = qtBytes(which);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        std::optional<QImage> image = PngCodec::decode(PngData(bytes));
        benchmark::DoNotOptimize(image);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, bytes.size(), which);
}

// Qt's reader hands back straight ARGB32; the editor would still premultiply it, which
// the second variant includes.
void BM_Png_DecodeQt(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray& bytes = qtBytes(which);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        QImage image = QImage::fromData(bytes, "PNG");
        benchmark::DoNotOptimize(image);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, bytes.size(), which);
}

void BM_Png_DecodeQtPremultiplied(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray& bytes = qtBytes(which);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        QImage image = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        benchmark::DoNotOptimize(image);
    }
    reportCpu(state, cpuStart);
    reportSizes(state, bytes.size(), which);
}

void BM_Png_DecodeCached(benchmark::State& state)
{
    const int which = int(state.range(0));
    const PngData& png = ourBytes(which);
    PngCodec::decode(png);
    for (auto _ : state) {
        std::optional<QImage> image = PngCodec::decode(png);
        benchmark::DoNotOptimize(image);
    }
}

}

// Several iterations of ours at least, so the first (which starts the worker threads)
// does not stand alone; wall time depends on how many cores are free, hence the CPU counter.
BENCHMARK(BM_Png_EncodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Png_EncodeQt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_DecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Png_DecodeOursFromQtFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_DecodeQt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_DecodeQtPremultiplied)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_DecodeCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
