#include "EffectExit.h"
#include "ModelAsMainMakesIt.h"

#include "app/AppDelegate.h"
#include "app/ProgramEnd.h"
#include "app/TerminationSignals.h"
#include "models/PluginCatalog.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "support/ParallelStrips.h"

#include <QApplication>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

// Waits on the calling thread until `condition` holds or 30 seconds have passed; answers whether
// it holds.
template <typename Condition>
bool waitOnThisThread(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(1);
    }
    return true;
}

}

// Child of the effect-exit test, "effect-exit <way>": starts as main does (the signal handling, the
// application object, the pixel cache kept to the end, the model with persistence on, the
// standard window content, the delegate), records a project whose one layer is
// EffectExit::layerPixels(), and runs the first built-in effect on it from the event loop. The
// effect's first band waits until the program's end asks the work to stop; once asked, it waits
// for the window's timer to fire three more times (the window answering meanwhile) before it
// lets the band end. While it waits the program ends one way:
//   "quit"    the event loop is told to end (QCoreApplication::exit);
//   "signal"  SIGTERM.
// Prints whether the work was asked to stop ("stopped yes"/"stopped no"), whether the timer fired
// meanwhile ("answered yes"/"answered no") and the project's steps ("steps N"), then ends as main
// does.
int runEffectExit(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QByteArray way = argv[2];
    if (way != "quit" && way != "signal")
        return 2;

    TerminationSignals terminationSignals;
    std::shared_ptr<PixelCache> pixels;
    int status = 0;
    std::atomic<bool> bandBegun{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> answered{false};
    std::atomic<int> ticks{0};
    size_t steps = 0;
    {
        QApplication app(argc, argv);
        ProjectStoreServices services;
        pixels = std::make_shared<PixelCache>();
        services.pixels = pixels;
        const std::unique_ptr<AppModel> model = modelAsMainMakesIt(std::move(services));
        AppDelegate delegate(*model);
        ProjectStore& store = model->store();

        PaintProject project;
        project.id = QUuid::createUuid();
        project.title = QStringLiteral("Large");
        project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const QImage layerPixels = EffectExit::layerPixels();
        project.canvasWidth = layerPixels.width();
        project.canvasHeight = layerPixels.height();
        // Its bytes made here: the recovery write holds them before the effect begins.
        PaintLayer layer{QUuid::createUuid(), QStringLiteral("Layer 1"), true, false, 1, PngCodec::encode(layerPixels)};
        project.layers = {layer};
        project.selectedLayerID = layer.id;
        store.setOpenProjects({project});
        store.setActiveProjectID(project.id);
        store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
        store.waitForRecoveryWrites();

        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ticks.fetch_add(1); });
        ticker.start(1);
        ParallelStrips::setBeforeEachStoppableBandForTesting([&] {
            if (bandBegun.exchange(true))
                return;
            stopped = waitOnThisThread([] { return ParallelStrips::stopRequested(); });
            const int seen = ticks.load();
            answered = waitOnThisThread([&] { return ticks.load() >= seen + 3; });
        });
        delegate.endOnTerminationSignals(terminationSignals);
        delegate.didFinishLaunching();
        const SablecrestPlugin plugin = PluginCatalog::builtIn().front();
        QTimer::singleShot(0, &store, [&store, plugin] { store.applyPlugin(plugin); });
        // Once the effect is under way, from inside the loop that answers while it runs.
        QTimer ending;
        QObject::connect(&ending, &QTimer::timeout, [&] {
            if (!bandBegun)
                return;
            ending.stop();
            if (way == "quit")
                QCoreApplication::exit(0);
            else
                ::raise(SIGTERM);
        });
        ending.start(1);
        status = delegate.runEventLoop();
        steps = store.history(project.id).entries.size();
        ProgramEnd::beforeTheApplicationEnds();
    }
    QTextStream out(stdout);
    out << "stopped " << (stopped ? "yes" : "no") << '\n';
    out << "answered " << (answered ? "yes" : "no") << '\n';
    out << "steps " << steps << '\n';
    out.flush();
    ProgramEnd::endProcess(status);
}
