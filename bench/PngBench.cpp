#include "BenchImages.h"

#include "models/png/DeflateRuns.h"
#include "models/png/PngCodec.h"
#include "models/png/PngFilters.h"
#include "models/png/PremultipliedPixels.h"

#include <QBuffer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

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

// The layer's rows as the encoder deflates them: straight RGB (opaque) or RGBA samples, each
// row behind the filter byte of the filter it chose, in strips of about 512 KiB whose first
// row looks at no row above.
std::vector<std::vector<std::uint8_t>> filteredStrips(const QImage& image)
{
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y)
        opaque = PremultipliedPixels::isOpaque(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), image.width());
    const int bpp = opaque ? 3 : 4;
    const int rowBytes = image.width() * bpp;
    const int rowsPerStrip = std::max(1, (512 * 1024) / (rowBytes + 1));
    std::vector<std::vector<std::uint8_t>> strips;
    std::vector<std::uint8_t> previous(static_cast<size_t>(rowBytes)), current(previous.size());
    for (int first = 0; first < image.height(); first += rowsPerStrip) {
        const int last = std::min(image.height(), first + rowsPerStrip);
        std::vector<std::uint8_t> strip(size_t(rowBytes + 1) * size_t(last - first));
        for (int y = first; y < last; ++y) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            if (opaque)
                PremultipliedPixels::unpremultiplyToRgb(pixels, image.width(), current.data());
            else
                PremultipliedPixels::unpremultiplyToRgba(pixels, image.width(), current.data());
            const std::uint8_t* prior = y > first ? previous.data() : nullptr;
            const PngFilters::Filter filter = PngFilters::choose(current.data(), prior, rowBytes, bpp);
            std::uint8_t* line = strip.data() + size_t(rowBytes + 1) * size_t(y - first);
            line[0] = std::uint8_t(filter);
            PngFilters::apply(filter, current.data(), prior, rowBytes, bpp, line + 1);
            std::swap(previous, current);
        }
        strips.push_back(std::move(strip));
    }
    return strips;
}

// A narrower figure: the run-length deflate alone, on one thread, over the filtered strips of
// the layer (argument 0 the photo, mostly literals; 1 the flat artwork, mostly long runs).
void BM_Png_DeflateRunsWrite(benchmark::State& state)
{
    const int which = int(state.range(0));
    static const std::vector<std::vector<std::uint8_t>> photo = filteredStrips(layer(0));
    static const std::vector<std::vector<std::uint8_t>> flat = filteredStrips(layer(1));
    const auto& strips = which == 0 ? photo : flat;
    size_t largest = 0, total = 0;
    for (const auto& strip : strips) {
        largest = std::max(largest, strip.size());
        total += strip.size();
    }
    std::vector<std::uint8_t> out(DeflateRuns::bound(largest));
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (size_t i = 0; i < strips.size(); ++i)
            written += DeflateRuns::write(strips[i].data(), strips[i].size(), i + 1 == strips.size(), out.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total));
    state.counters["bytes"] = double(written);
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

// Narrower figures: the per-row steps of the strip encoder on one thread, without deflate.
// Rows of the photo layer as straight bytes (argument: 3 for RGB, 4 for RGBA).
const std::vector<std::uint8_t>& photoRows(int bpp)
{
    static const auto make = [](int bytesPerPixel) {
        const QImage& image = layer(0);
        const size_t rowBytes = size_t(image.width()) * size_t(bytesPerPixel);
        std::vector<std::uint8_t> rows(rowBytes * size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            std::uint8_t* out = rows.data() + rowBytes * size_t(y);
            if (bytesPerPixel == 3)
                PremultipliedPixels::unpremultiplyToRgb(pixels, image.width(), out);
            else
                PremultipliedPixels::unpremultiplyToRgba(pixels, image.width(), out);
        }
        return rows;
    };
    static const std::vector<std::uint8_t> rgb = make(3);
    static const std::vector<std::uint8_t> rgba = make(4);
    return bpp == 3 ? rgb : rgba;
}

// Choosing each row's filter and filtering it, as the strip encoder does; MB/s of row bytes.
void BM_Png_FilterRowsNarrow(benchmark::State& state)
{
    const int bpp = int(state.range(0));
    const std::vector<std::uint8_t>& rows = photoRows(bpp);
    const int height = layer(0).height();
    const int rowBytes = layer(0).width() * bpp;
    std::vector<std::uint8_t> out(static_cast<size_t>(rowBytes));
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = rows.data() + size_t(rowBytes) * size_t(y);
            const std::uint8_t* prior = y > 0 ? row - rowBytes : nullptr;
            const PngFilters::Filter filter = PngFilters::choose(row, prior, rowBytes, bpp);
            PngFilters::apply(filter, row, prior, rowBytes, bpp, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(rowBytes) * height);
}

// Premultiplied words to straight row bytes; MB/s of pixel words read. Argument 0: the photo
// to RGB; 1: the photo to RGBA with the opacity check; 2: the half-transparent flat artwork to
// RGBA with the opacity check.
void BM_Png_UnpremultiplyRowsNarrow(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QImage& image = layer(which == 2 ? 1 : 0);
    const int bpp = which == 0 ? 3 : 4;
    std::vector<std::uint8_t> out(static_cast<size_t>(image.width()) * static_cast<size_t>(bpp));
    for (auto _ : state) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            bool exact;
            if (bpp == 3) {
                exact = PremultipliedPixels::unpremultiplyToRgb(pixels, image.width(), out.data());
            } else {
                exact = PremultipliedPixels::unpremultiplyToRgba(pixels, image.width(), out.data());
                benchmark::DoNotOptimize(PremultipliedPixels::isOpaque(pixels, image.width()));
            }
            benchmark::DoNotOptimize(exact);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(image.width()) * 4 * image.height());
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
BENCHMARK(BM_Png_DeflateRunsWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_DecodeCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Png_FilterRowsNarrow)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_UnpremultiplyRowsNarrow)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
