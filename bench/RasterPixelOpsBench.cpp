#include "AllocationTracker.h"
#include "BenchImages.h"

#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "raster/ColorRemovalKernel.h"
#include "raster/ContentKernels.h"
#include "raster/LayerRasterService.h"
#include "raster/PixelBlend.h"
#include "raster/PixelKernels.h"
#include "raster/RegionFlood.h"
#include "raster/TransformedImageKernel.h"

#include <QPainter>
#include <QTransform>
#include <QUuid>

#include <benchmark/benchmark.h>

// The pixel operations on a 4000 × 3000 photo-like layer, compared with
// BM_Reference_MemcpyLayer (one memcpy pass over the same bytes). "Pixels" benchmarks time
// the pixel work alone on decoded images; "Layer" benchmarks time the whole operation on a
// layer, PNG decode and encode included (each run starts with nothing decoded).
// Counters: coverage = share of the canvas a region covers; extraBytesPerPixel = peak heap
// growth during one run divided by the canvas's pixel count (the input image not counted).

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kPixels = double(kWidth) * kHeight;

// The photo with a few dark objects, so a wand region has holes and ragged antialiased edges.
const QImage& photo()
{
    static const QImage image = [] {
        QImage p = BenchImages::photoLayer(kWidth, kHeight);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(15, 20, 25));
        for (int i = 0; i < 12; ++i)
            painter.drawEllipse(QPointF(300 + 310 * i, 400 + 190 * (i % 5) * 3), 60 + 15 * i, 40 + 12 * i);
        return p;
    }();
    return image;
}

// Mostly transparent: visible content in the middle only, the slow case for bounds.
const QImage& sparse()
{
    static const QImage image = [] {
        QImage s(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        s.fill(Qt::transparent);
        QPainter painter(&s);
        painter.fillRect(QRect(1800, 1300, 400, 300), QColor(200, 30, 30));
        return s;
    }();
    return image;
}

const PngData& photoPng()
{
    static const PngData png = *PngCodec::encode(photo());
    return png;
}

PaintLayer photoLayer()
{
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = "Photo";
    layer.bitmapPNGData = photoPng();
    return layer;
}

const CanvasPoint kSeed{2000, 1500};
constexpr double kWandMatch = 30; // the gradient, not the dark objects

void reportMemory(benchmark::State& state, std::size_t peak)
{
    state.counters["extraBytesPerPixel"] = double(peak) / kPixels;
}

template <typename Work>
void timedWithPeak(benchmark::State& state, Work work)
{
    // The test images are made once, and one untimed run leaves any reused result in place.
    photo();
    sparse();
    work();
    std::size_t peak = 0;
    for (auto _ : state) {
        AllocationTracker::resetPeak();
        work();
        peak = std::max(peak, AllocationTracker::peakSinceReset());
    }
    reportMemory(state, peak);
}

// ---- Pixel work alone ----

// A fresh canvas-size image: what every operation that makes a new bitmap pays before working.
void BM_Pixels_NewImage(benchmark::State& state)
{
    timedWithPeak(state, [] {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        benchmark::DoNotOptimize(image);
    });
}

// The pixel kernels below write into a result image kept from the previous run, so they are
// timed without the cost of a fresh canvas (BM_Pixels_NewImage shows that cost on its own).

void BM_Pixels_Invert(benchmark::State& state)
{
    QImage result;
    timedWithPeak(state, [&] { benchmark::DoNotOptimize(RasterKernels::invertColorsInto(photo(), result)); });
}

void BM_Pixels_Flip(benchmark::State& state)
{
    const bool horizontal = state.range(0) != 0;
    QImage result;
    timedWithPeak(state, [&] {
        RasterKernels::mirrorInto(photo(), result, horizontal);
        benchmark::DoNotOptimize(result);
    });
}

void BM_Pixels_RotateZoom30(benchmark::State& state)
{
    QImage base = LayerRasterService::transparentImage(kWidth, kHeight);
    QTransform turn;
    turn.translate(kWidth / 2.0, kHeight / 2.0);
    turn.rotate(30);
    turn.translate(-kWidth / 2.0, -kHeight / 2.0);
    timedWithPeak(state, [&] {
        base.fill(Qt::transparent);
        RasterKernels::drawTransformed(base, photo(), turn);
        benchmark::DoNotOptimize(base);
    });
}

void BM_Pixels_MagicWand(benchmark::State& state)
{
    const double match = double(state.range(0));
    double coverage = 0;
    timedWithPeak(state, [&] {
        const RasterKernels::PixelRegion region = RasterKernels::similarRegion(photo(), QPoint(2000, 1500), match);
        const QImage mask = RasterKernels::regionMask(region);
        benchmark::DoNotOptimize(mask);
        coverage = double(region.bounds().width()) * region.bounds().height() / kPixels;
    });
    state.counters["boundsCoverage"] = coverage;
}

void BM_Pixels_Bucket(benchmark::State& state)
{
    const double match = double(state.range(0));
    const uint32_t colour = PixelBlend::premultipliedFill(QColor(255, 0, 0, 128));
    photo();
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QImage target = photo().copy();
        AllocationTracker::resetPeak();
        state.ResumeTiming();
        const RasterKernels::PixelRegion region = RasterKernels::similarRegion(target, QPoint(2000, 1500), match);
        RasterKernels::paintRegion(target, region, colour);
        benchmark::DoNotOptimize(target);
        peak = std::max(peak, AllocationTracker::peakSinceReset());
    }
    reportMemory(state, peak);
}

void BM_Pixels_ColorRemoval(benchmark::State& state)
{
    // Argument: tolerance. With tolerance 1 every photo pixel is un-blended (the slow path);
    // with 5 only those near the target are.
    const RasterKernels::ColorRemoval removal{255, 255, 255, double(state.range(0)), 0};
    QImage result;
    timedWithPeak(state, [&] { benchmark::DoNotOptimize(RasterKernels::removeColorInto(photo(), result, removal)); });
}

void BM_Pixels_OpaqueBounds(benchmark::State& state)
{
    const QImage& image = state.range(0) == 0 ? photo() : sparse();
    timedWithPeak(state, [&] {
        benchmark::DoNotOptimize(RasterKernels::opaqueBounds(image, QRectF(0, 0, kWidth, kHeight)));
    });
}

// ---- End to end on a layer, PNG included ----

template <typename Operation>
void layerRun(benchmark::State& state, Operation operation)
{
    photoPng();
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PixelCache pixels; // the layer is not decoded yet
        PaintLayer layer = photoLayer();
        AllocationTracker::resetPeak();
        state.ResumeTiming();
        operation(pixels, layer);
        benchmark::DoNotOptimize(layer);
        peak = std::max(peak, AllocationTracker::peakSinceReset());
    }
    reportMemory(state, peak);
}

void BM_Layer_Invert(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        LayerRasterService::invertColors(p, l, kWidth, kHeight, std::nullopt);
    });
}

void BM_Layer_Flip(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        LayerRasterService::flipLayerPixels(p, l, kWidth, kHeight, std::nullopt, true);
    });
}

void BM_Layer_RotateZoom30(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        LayerRasterService::rotateZoomLayerPixels(p, l, kWidth, kHeight, std::nullopt, 30, 100);
    });
}

// Rotate / Zoom (30°, 80 %) of a photo layer of 4000 × 3000 or 8000 × 6000 (the second argument,
// in thousands of columns) decoded, as after any recent edit, its new bytes compressed in the
// background and waited for untimed: of the whole layer (nothing selected, 0), a rectangle a
// little inside the canvas (1), and the ellipse inscribed in that rectangle (2), the path of every
// masked selection.
void BM_Layer_RotateZoom30Selection(benchmark::State& state)
{
    const int width = int(state.range(1)) * 1000;
    const int height = width * 3 / 4;
    PixelCache pixels;
    PaintLayer original;
    original.id = QUuid::createUuid();
    original.name = "Photo";
    original.bitmapPNGData = width == kWidth ? photoPng() : *PngCodec::encode(BenchImages::photoLayer(width, height));
    pixels.decode(*original.bitmapPNGData);
    std::optional<PixelSelection> selection;
    if (state.range(0) > 0)
        selection = PixelSelection{10, 10, width - 20.0, height - 20.0, std::nullopt};
    if (state.range(0) > 1)
        selection->maskPNGData = LayerRasterService::ellipseSelectionMask(pixels, width - 20, height - 20);
    for (auto _ : state) {
        PaintLayer l = original;
        benchmark::DoNotOptimize(LayerRasterService::rotateZoomLayerPixels(pixels, l, width, height, selection, 30, 80));
        state.PauseTiming();
        pixels.waitForBackground();
        state.ResumeTiming();
    }
}

void BM_Layer_MagicWand(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        benchmark::DoNotOptimize(LayerRasterService::magicWandSelection(p, l, kWidth, kHeight, kSeed, kWandMatch));
    });
}

void BM_Layer_Bucket(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        LayerRasterService::fillSimilarPixels(p, l, kWidth, kHeight, kSeed, ColorValue{1, 0, 0, 0.5}, kWandMatch);
    });
}

void BM_Layer_ColorRemoval(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        LayerRasterService::removeColor(p, l, kWidth, kHeight, ColorValue::white(), 5, 0);
    });
}

void BM_Layer_OpaqueBounds(benchmark::State& state)
{
    layerRun(state, [](PixelCache& p, PaintLayer& l) {
        const QImage pixels = LayerRasterService::renderLayer(p, l, kWidth, kHeight);
        benchmark::DoNotOptimize(LayerRasterService::opaquePixelBounds(pixels, QRectF(0, 0, kWidth, kHeight)));
    });
}

}

BENCHMARK(BM_Pixels_NewImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_Flip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_RotateZoom30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_MagicWand)->Arg(30)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_Bucket)->Arg(30)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_ColorRemoval)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixels_OpaqueBounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_Flip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_RotateZoom30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_RotateZoom30Selection)->ArgsProduct({{0, 1, 2}, {4, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_MagicWand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_Bucket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_ColorRemoval)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer_OpaqueBounds)->Unit(benchmark::kMillisecond);
