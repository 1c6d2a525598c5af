#include "BenchImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

// HEIC export of a 12-megapixel photo as the export writes it (opaque, quality 92), with the
// quality it keeps: the PSNR of the decoded file against the pixels that went in.
namespace {

const QImage& photo12MP()
{
    static const QImage image = BenchImages::photoLayer(4000, 3000).convertToFormat(QImage::Format_RGB32);
    return image;
}

QByteArray encodeHeic(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "heic");
    writer.setQuality(92);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Peak signal-to-noise ratio over the three colour channels, in dB.
double psnr(const QImage& original, const QImage& decoded)
{
    const QImage a = original.convertToFormat(QImage::Format_RGB888);
    const QImage b = decoded.convertToFormat(QImage::Format_RGB888);
    if (a.size() != b.size())
        return 0;
    double squared = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            squared += d * d;
        }
    }
    const double mse = squared / (double(a.width()) * a.height() * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

void BM_Heic_Export12MP(benchmark::State& state)
{
    const QImage& image = photo12MP();
    QByteArray bytes;
    for (auto _ : state) {
        bytes = encodeHeic(image);
        if (bytes.isEmpty())
            state.SkipWithError("HEIC encoding failed");
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "heic");
    state.counters["psnr_dB"] = psnr(image, reader.read());
    state.counters["file_MiB"] = double(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_Heic_Export12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}
