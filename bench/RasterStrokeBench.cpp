/*
 * Times a paint stroke on a large raster layer at two depths. The pixel benchmarks draw the same
 * wavy stroke over and over into one decoded image, varying tool, width and hardness. The
 * whole-edit benchmarks render a layer from its PNG, draw the stroke and turn the result back into
 * PNG, with a pixel cache that is either new for each run or shared by the runs. Image, stroke and
 * source PNG are prepared before the timed loops.
 */
#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

// A 200-point stroke across a 4000 × 3000 photo-like layer: the pixel work of one drag,
// and the whole edit with the layer's PNG decoded and the result encoded.
namespace {

constexpr int layerWidth = 4000;
constexpr int layerHeight = 3000;

const QImage& photoLikeLayer()
{
    // Built on the first call and shared by the later ones, so callers that draw must work on a
    // copy.
    static const QImage image = BenchImages::photoLayer(layerWidth, layerHeight);
    return image;
}

PaintStroke wavyStroke(PaintTool tool, double width, std::optional<double> hardness)
{
    PaintStroke stroke;
    stroke.tool = tool;
    stroke.color = {0.9, 0.2, 0.1, 1};
    stroke.lineWidth = width;
    stroke.hardness = hardness;
    for (int i = 0; i < 200; ++i) {
        const double t = i / 199.0;
        // Dividing by 199 makes t run from 0 to exactly 1: x goes from 200 to 3800 and y swings
        // between 500 and 2500 over three full waves, which keeps the points inside the layer.
        stroke.points.push_back({200 + t * 3600, 1500 + 1000 * std::sin(t * 6 * M_PI)});
    }
    return stroke;
}

void strokePixels(benchmark::State& state, PaintTool tool, double width, std::optional<double> hardness)
{
    // The deep copy keeps strokes out of the shared static image. It is made once, so each run
    // draws over the strokes of the runs before.
    QImage image = photoLikeLayer().copy();
    const PaintStroke stroke = wavyStroke(tool, width, hardness);
    for (auto _ : state) {
        LayerRasterService::drawStroke(stroke, image, layerWidth, layerHeight);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RasterStroke_BrushPixels(benchmark::State& state) { strokePixels(state, PaintTool::paintbrush, 30, std::nullopt); }
void BM_RasterStroke_SoftPencilPixels(benchmark::State& state) { strokePixels(state, PaintTool::pencil, 40, 50); }
void BM_RasterStroke_SoftEraserPixels(benchmark::State& state) { strokePixels(state, PaintTool::eraser, 40, 0); }

// Decode (nothing kept before), render, stroke, encode: one committed brush stroke.
void BM_RasterStroke_BrushEndToEnd(benchmark::State& state)
{
    PaintLayer layer;
    layer.bitmapPNGData = PngCodec::encode(photoLikeLayer());
    const PaintStroke stroke = wavyStroke(PaintTool::paintbrush, 30, std::nullopt);
    for (auto _ : state) {
        PixelCache pixels;
        QImage image = LayerRasterService::renderLayer(pixels, layer, layerWidth, layerHeight);
        LayerRasterService::drawStroke(stroke, image, layerWidth, layerHeight);
        // The result is not stored back in the layer, so the next run starts from the unpainted
        // photo.
        std::optional<PngData> png = LayerRasterService::pngData(pixels, image);
        benchmark::DoNotOptimize(png);
    }
}

// The same with the layer already decoded (the canvas decoded it when the drag began).
void BM_RasterStroke_BrushCachedDecode(benchmark::State& state)
{
    PaintLayer layer;
    layer.bitmapPNGData = PngCodec::encode(photoLikeLayer());
    const PaintStroke stroke = wavyStroke(PaintTool::paintbrush, 30, std::nullopt);
    // Lives outside the loop, so what one run leaves in the cache is there for the next.
    PixelCache pixels;
    for (auto _ : state) {
        QImage image = LayerRasterService::renderLayer(pixels, layer, layerWidth, layerHeight);
        LayerRasterService::drawStroke(stroke, image, layerWidth, layerHeight);
        std::optional<PngData> png = LayerRasterService::pngData(pixels, image);
        benchmark::DoNotOptimize(png);
    }
}

}

BENCHMARK(BM_RasterStroke_BrushPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterStroke_SoftPencilPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterStroke_SoftEraserPixels)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own search for a number of iterations.
BENCHMARK(BM_RasterStroke_BrushEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RasterStroke_BrushCachedDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
