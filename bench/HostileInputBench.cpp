#include "../tests/models/png/PngTestSupport.h"

#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "services/io/ProjectImageExportService.h"
#include "services/io/SVGMarkupSanitizer.h"

#include <QUuid>

#include <benchmark/benchmark.h>

// What hostile or merely unusual input costs: each of these once took seconds or minutes.
namespace {

// A 1 × 1 PNG whose image data goes on for 4 GiB after its one row, in about 4 MB.
const QByteArray& pngWithSurplus()
{
    static const QByteArray bytes = PngTestSupport::signature() + PngTestSupport::ihdr(1, 1)
        + PngTestSupport::idats(PngTestSupport::streamWithSurplus(QByteArray(5, '\0'), 4096), 1 << 16)
        + PngTestSupport::chunk("IEND", {});
    return bytes;
}

void BM_Hostile_PngSurplusDecode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PngCodec::decode(PngData(pngWithSurplus())));
    state.counters["file_MB"] = double(pngWithSurplus().size()) / 1e6;
}
BENCHMARK(BM_Hostile_PngSurplusDecode)->Unit(benchmark::kMillisecond);

// A damaged layer as the canvas, the tab and the layer thumbnail ask for it on every paint.
void BM_Hostile_DamagedLayerRepaint(benchmark::State& state)
{
    const PngData layer(pngWithSurplus());
    PixelCache pixels;
    for (auto _ : state)
        benchmark::DoNotOptimize(pixels.decode(layer));
}
BENCHMARK(BM_Hostile_DamagedLayerRepaint)->Unit(benchmark::kMicrosecond);

// Save's preview of 100 empty layers on the largest square canvas.
void BM_Hostile_FlattenEmptyLayers(benchmark::State& state)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.canvasWidth = 16384;
    project.canvasHeight = 16384;
    for (int i = 0; i < 100; ++i)
        project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, std::nullopt});
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectImageExportService::render(project, true));
}
BENCHMARK(BM_Hostile_FlattenEmptyLayers)->Unit(benchmark::kMillisecond)->Iterations(2);

// <use> references doubling over 30 levels: the clean-up answers at once.
void BM_Hostile_SvgReferenceBomb(benchmark::State& state)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                     "<defs><rect id='l0' width='1' height='1'/>";
    for (int i = 1; i <= 30; ++i) {
        const QByteArray below = "#l" + QByteArray::number(i - 1);
        svg += "<g id='l" + QByteArray::number(i) + "'><use xlink:href='" + below + "'/><use xlink:href='" + below + "'/></g>";
    }
    svg += "</defs><use xlink:href='#l30'/></svg>";
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGMarkupSanitizer::sanitized(svg));
}
BENCHMARK(BM_Hostile_SvgReferenceBomb)->Unit(benchmark::kMicrosecond);

}
