#include "ModelAsMainMakesIt.h"
#include "RecoveryEdits.h"

#include "app/AppDelegate.h"
#include "app/ProgramEnd.h"
#include "app/TerminationSignals.h"
#include "models/pixels/PendingCompressions.h"
#include "models/pixels/PixelCache.h"
#include "services/io/DroppedImageService.h"
#include "services/io/RegularFileReader.h"
#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"
#include "stores/RecoveryWriter.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<bool> exiting{false};
// Writer threads that have written and not yet ended.
std::atomic<int> runningWriters{0};

struct WriterThreadMark {
    WriterThreadMark() { runningWriters.fetch_add(1); }
    ~WriterThreadMark() { runningWriters.fetch_sub(1); }
};

// Holds each write while it is prepared until some thread waits for the writer, or the process
// exits: a write under way at every way out, and one that nothing waits for runs into the exit.
template <typename Writer>
std::function<void()> holdUntilAwaited(Writer& writer)
{
    return [&writer] {
        thread_local WriterThreadMark mark;
        while (!writer.isAwaited() && !exiting.load())
            QThread::msleep(1);
    };
}

// A layer of the restored project, large enough that its invert is compressed in the background,
// inverted while every strip the background writes waits for ever: the compression never ends.
bool invertWithStripsThatNeverEnd(ProjectStore& store)
{
    PendingCompressions::setBeforeEachStripForTesting([](bool givesWay) {
        while (givesWay)
            QThread::sleep(3600);
    });
    PaintProject project = store.openProjects().front();
    QImage pixels(1200, 1000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            row[x] = qRgb(x * 7, y * 5, (x ^ y) * 3);
    }
    PaintLayer& layer = project.layers.front();
    layer.bitmapPNGData = store.pixels().encode(pixels);
    project.selectedLayerID = layer.id;
    project.canvasWidth = pixels.width();
    project.canvasHeight = pixels.height();
    store.setOpenProject(0, project);
    const PngData before = *layer.bitmapPNGData;
    store.invertActiveImage();
    const PngData& inverted = *store.openProjects().front().layers.front().bitmapPNGData;
    return !inverted.sharesBufferWith(before) && !inverted.isMade();
}

// An image dropped on the program, whose file is being read, on the program's own thread for it,
// and never stops being read: answers once the reading is under way.
bool dropAnImageWhoseReadingNeverEnds(QObject* context)
{
    static std::atomic<bool> reading{false};
    const QString path = QDir::home().filePath(QStringLiteral("dropped.png"));
    RegularFileReader::setBeforeOpeningForTesting([path](const QString& opened) {
        if (opened != path)
            return;
        reading = true;
        for (;;)
            QThread::sleep(3600);
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    if (!DroppedImageService::loadImage(DroppedImageService::items(data), nullptr, context,
                                        [](std::optional<PastedImage>) {}))
        return false;
    while (!reading.load())
        QThread::msleep(1);
    return true;
}

// A block nothing points at any more, as a leak in the program's end would leave it.
[[gnu::noinline]] void leakABlock()
{
    static char* volatile lost = nullptr;
    lost = new char[4096];
    lost = nullptr;
    static_cast<void>(lost);
}

// Unsaved work is not saved: a quit asks and is told "Don't Save".
class DontSaveQuestions : public UnansweredQuestions {
public:
    int runAlert(const AlertRequest&) override { return 1; }
};

}

// Child of the program-exit test, "program-exit <way> <seed>": starts as main does (the signal
// handling, the application object, the pixel cache kept to the end, the model with persistence
// on, which restores the project (seed, 0) from the recovery file the parent left, the standard
// window content, the delegate), then records step (seed, 1), sets a preference ("Test.exit", the
// seed) and a tool setting (the brush size, seed % 100 + 1), each write held as it is prepared
// until something waits for it. Then it ends one way:
//   "quit"                File > Quit, unsaved work not saved;
//   "quit-while-compressing"  the same, while the background compresses an invert of a large
//                         layer whose strips never end (a thread below the program that never
//                         gets to stop);
//   "quit-while-reading-a-drop"  the same, while the file of an image dropped on the program is
//                         being read and never stops being read;
//   "signal"              SIGTERM once the event loop runs;
//   "start-up-signal"     SIGTERM before the delegate listens (held until the event loop runs);
//   "interrupt"           SIGINT (Ctrl+C in the terminal) once the event loop runs;
//   "start-up-interrupt"  SIGINT before the delegate listens;
//   "end-of-main"         the event loop ends without either;
//   "leak"                the same, leaving a block unfreed at the end.
// After the event loop it records step (seed, 2), as a late change (a window's teardown) may.
// The process ends as main's does (ProgramEnd), with 3 when a writer's thread still runs then.
int runProgramExit(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QByteArray way = argv[2];
    const quint32 seed = QByteArray(argv[3]).toUInt();

    TerminationSignals terminationSignals;
    std::shared_ptr<PixelCache> pixels;
    int status = 0;
    {
        QApplication app(argc, argv);
        ProjectStoreServices services;
        services.questions = std::make_shared<DontSaveQuestions>();
        pixels = std::make_shared<PixelCache>();
        services.pixels = pixels;
        const std::unique_ptr<AppModel> model = modelAsMainMakesIt(std::move(services));
        AppDelegate delegate(*model);
        ProjectStore& store = model->store();
        if (store.openProjects().size() != 1)
            return 4;

        store.recoveryWriter().setBeforeWriteHook(holdUntilAwaited(store.recoveryWriter()));
        UserDefaults::store().setBeforeWriteHook(holdUntilAwaited(UserDefaults::store()));
        const auto record = [&store, seed](int step) {
            store.setOpenProject(0, RecoveryEdits::state(seed, step));
            store.recordHistory(store.openProjects().front().id, QStringLiteral("Edit"), QStringLiteral("pencil"));
        };
        record(1);
        UserDefaults::setValue(QStringLiteral("Test.exit"), seed);
        store.setBrushSize(double(seed % 100 + 1));

        const bool atStartUp = way.startsWith("start-up-");
        const QByteArray ending = atStartUp ? way.mid(int(qstrlen("start-up-"))) : way;
        const int signalNumber = ending == "signal" ? SIGTERM : ending == "interrupt" ? SIGINT : 0;
        if (atStartUp && signalNumber == 0)
            return 2;
        if (atStartUp)
            ::raise(signalNumber);
        if (way == "quit-while-compressing" && !invertWithStripsThatNeverEnd(store))
            return 5;
        if (way == "quit-while-reading-a-drop" && !dropAnImageWhoseReadingNeverEnds(&delegate))
            return 5;
        delegate.endOnTerminationSignals(terminationSignals);
        delegate.didFinishLaunching();
        if (way == "quit" || way == "quit-while-compressing" || way == "quit-while-reading-a-drop")
            QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
        else if (way == "end-of-main" || way == "leak")
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        else if (signalNumber != 0 && !atStartUp)
            QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        else if (!atStartUp)
            return 2;
        status = delegate.runEventLoop();
        record(2);
        if (way == "leak")
            leakABlock();
        ProgramEnd::beforeTheApplicationEnds();
    }
    exiting = true;
    if (runningWriters.load() != 0) {
        std::fputs("a writer's thread was still running as the process ended\n", stderr);
        status = 3;
    }
    ProgramEnd::endProcess(status);
}
