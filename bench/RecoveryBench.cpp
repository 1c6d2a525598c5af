#include "BenchApplication.h"
#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "services/io/AppPersistenceService.h"
#include "stores/ProjectStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// Recovery rewrite and restore of a session at the history budget: one 4000 × 3000 photo layer
// whose every history step is a brush stroke, so each step carries a new PNG of the layer.
namespace {

constexpr int historySteps = 12; // more than fit: the budget trims what is written

// The photo after `step` strokes, as PNG.
PngData photoPng(unsigned step)
{
    static const QImage photo = BenchImages::photoLayer();
    QImage image = photo.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 40, 40), 24, Qt::SolidLine, Qt::RoundCap));
    for (unsigned i = 1; i <= step; ++i)
        painter.drawLine(QPointF(200.0 * i, 300), QPointF(200.0 * i + 150, 2700));
    painter.end();
    return *PngCodec::encode(image);
}

PaintProject photoProject(const QUuid& id, const QUuid& layerID, unsigned step)
{
    PaintProject project;
    project.id = id;
    project.title = QStringLiteral("Photo");
    project.canvasWidth = 4000;
    project.canvasHeight = 3000;
    project.selectedLayerID = layerID;
    project.layers = {{layerID, QStringLiteral("Background"), true, false, 1, photoPng(step)}};
    project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000 + step, Qt::UTC);
    return project;
}

// A persistent store holding the photo and its full history; the recovery file it writes.
struct Session {
    std::unique_ptr<ProjectStore> store;
    PaintAutosaveSession written;
    qint64 fileSize = 0;
    qint64 pngSize = 0;
};

Session& session()
{
    static Session& s = BenchApplication::keepUntilQuit([] {
        auto made = std::make_unique<Session>();
        made->store = std::make_unique<ProjectStore>(true);
        const QUuid id = QUuid::createUuid();
        const QUuid layerID = QUuid::createUuid();
        made->store->setOpenProjects({photoProject(id, layerID, 0)});
        made->store->setActiveProjectID(id);
        for (unsigned step = 0; step < historySteps; ++step) {
            made->store->setOpenProject(0, photoProject(id, layerID, step));
            made->store->recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
        }
        made->store->waitForRecoveryWrites();
        made->written = *AppPersistenceService::loadAutosavedSession();
        made->pngSize = made->written.projects.front().layers.front().bitmapPNGData->size();
        made->fileSize = QFileInfo(AppPersistenceService::autosavePath()).size();
        return made;
    }());
    return s;
}

void reportFile(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MiB"] = double(bytes) / (1 << 20);
}

// As many bytes as the recovery file holds, written to the same folder through the same atomic
// save, from memory that is ready: the yardstick for a rewrite.
double rawWriteSeconds(qint64 size)
{
    static QByteArray bytes;
    if (bytes.size() != size)
        bytes = QByteArray(qsizetype(size), 'x');
    const QString path = AppPersistenceService::autosaveFolderPath() + QStringLiteral("/Raw.bin");
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    for (qsizetype offset = 0; offset < bytes.size(); offset += qsizetype(1) << 20)
        file.write(bytes.constData() + offset, std::min<qsizetype>(qsizetype(1) << 20, bytes.size() - offset));
    file.commit();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(path);
    return seconds;
}

// Each iteration times one raw write and one rewrite back to back, so both see the same disk
// and page-cache conditions; the iteration time is the rewrite's.
template <typename Rewrite>
void compareWithRawWrite(benchmark::State& state, Rewrite rewrite)
{
    Session& s = session();
    double rewriteTotal = 0, rawTotal = 0;
    for (auto _ : state) {
        rawTotal += rawWriteSeconds(s.fileSize);
        QElapsedTimer timer;
        timer.start();
        rewrite(s);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        rewriteTotal += seconds;
        state.SetIterationTime(seconds);
    }
    reportFile(state, s.fileSize);
    state.counters["raw_write_ms"] = rawTotal * 1000 / double(state.iterations());
    state.counters["rewrite_ms"] = rewriteTotal * 1000 / double(state.iterations());
    state.counters["rewrite_per_raw"] = rewriteTotal / rawTotal;
}

// The store's rewrite after an edit: histories cut to the budget, encoded and written
// atomically by the recovery writer (timed until it is on disk).
void BM_Recovery_StoreRewrite(benchmark::State& state)
{
    compareWithRawWrite(state, [](Session& s) {
        s.store->persistAutosavedSession();
        s.store->waitForRecoveryWrites();
    });
    state.counters["history_steps_written"] = double(session().written.histories.begin()->second.entries.size());
    state.counters["layer_png_MiB"] = double(session().pngSize) / (1 << 20);
}
BENCHMARK(BM_Recovery_StoreRewrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// Restore: reading and decoding the file, as the store does at start.
void BM_Recovery_ReadAndDecode(benchmark::State& state)
{
    Session& s = session();
    s.store->persistAutosavedSession();
    s.store->waitForRecoveryWrites();
    for (auto _ : state) {
        AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession();
        if (read.outcome != AppPersistenceService::AutosaveReadOutcome::read)
            state.SkipWithError(read.problem.toUtf8().constData());
        benchmark::DoNotOptimize(read.session);
    }
    reportFile(state, s.fileSize);
}
BENCHMARK(BM_Recovery_ReadAndDecode)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)->MinTime(3);

}
