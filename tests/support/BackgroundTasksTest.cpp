// The program's own tasks beside the window run on threads of its own, and what they give back
// comes to the application's thread.

#include "common/EventLoopWait.h"
#include "common/OnlineStandIn.h"
#include "common/QtPoolHeld.h"
#include "models/png/PngCodec.h"
#include "services/io/DroppedImageService.h"
#include "services/online/FeedbackAttachmentService.h"
#include "services/online/OpenAIImageEditService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Finish = std::function<void()>;

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    return PngCodec::encode(image)->bytes();
}

bool onTheApplicationThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs the event loop, as the program's runs, from the moment `begin` is called until it calls its
// finish or a generous wait is up; says whether it was called.
bool runUntilFinished(const std::function<void(Finish)>& begin)
{
    QEventLoop loop;
    bool finished = false;
    QTimer::singleShot(generousWaitMilliseconds, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        begin([&] {
            finished = true;
            loop.quit();
        });
    });
    loop.exec();
    return finished;
}

// Calls finish once the future ends, on the context's thread, having checked that its one result
// is a success.
template <typename T>
void whenSucceeded(QObject* context, QFuture<Result<T>> future, Finish finish)
{
    auto* watcher = new QFutureWatcher<Result<T>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, finish] {
        watcher->deleteLater();
        EXPECT_TRUE(onTheApplicationThread());
        const QFuture<Result<T>> done = watcher->future();
        EXPECT_TRUE(done.resultCount() == 1 && done.result().ok());
        finish();
    });
    watcher->setFuture(std::move(future));
}

}

// While Qt's global pool is busy with work of its own (a long fill its painter handed it), a
// dropped file is read, a feedback attachment prepared and an image service's answer decoded all
// the same: none of them waits for that pool, whose threads are Qt's alone.
TEST(BackgroundTasks, TheProgramsOwnTasksDoNotWaitForQtsPool)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("dropped.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf(QSize(6, 4)));
    }
    OnlineStandIn service;
    service.enqueueJson(200, R"({"data": [{"b64_json": ")" + pngOf(QSize(4, 4)).toBase64() + R"("}]})");
    QObject context;
    const struct {
        const char* name;
        std::function<void(Finish)> begin;
    } cases[] = {
        {"a dropped file's load",
         [&](Finish finish) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(path)});
             const auto pasted = [finish](std::optional<PastedImage> image) {
                 EXPECT_TRUE(onTheApplicationThread());
                 EXPECT_TRUE(image && image->width == 6 && image->height == 4);
                 finish();
             };
             EXPECT_TRUE(DroppedImageService::loadImage(DroppedImageService::items(data), nullptr, &context, pasted));
         }},
        {"a feedback attachment's preparation",
         [&](Finish finish) { whenSucceeded(&context, FeedbackAttachmentService::prepare(path), finish); }},
        {"an image service's answer",
         [&](Finish finish) {
             const GenerativeFillRequest request{QStringLiteral("a kite"), GenerativeFillImageModel::gptImage1, false};
             whenSucceeded(&context,
                           OpenAIImageEditService::editImage(QStringLiteral("sk-test"), request, pngOf(QSize(4, 4)),
                                                             pngOf(QSize(4, 4))),
                           finish);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QtPoolHeld held;
        EXPECT_TRUE(runUntilFinished(c.begin));
        EXPECT_FALSE(held.timedOut()) << "it waited for Qt's pool";
    }
}
