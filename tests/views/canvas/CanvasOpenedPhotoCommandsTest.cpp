// The state every user starts in: a photo just opened, the whole canvas selected. Each pixel
// command run from there stores what it is meant to make of the layer, and the canvas shows it.

#include "CanvasShownRender.h"

#include "common/EventLoopWait.h"
#include "common/OnlineStandIn.h"
#include "services/platform/InMemorySecretStore.h"
#include "stores/PixelCommandModels.h"

#include <QApplication>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace PixelCommandModel;
using SelectionStates::State;
using SelectionStates::samePixels;

// A store holding a photo opened as the user opens one (with more layers added on top when
// given) and a canvas view showing it.
struct OpenedPhotoCanvas {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<CanvasView> view;
    QTemporaryDir folder;
    PaintProject opened;

    OpenedPhotoCanvas(const std::vector<LayerSpec>& layers, double zoom)
    {
        secrets->item = QByteArray("sk-test-key");
        store = std::make_unique<ProjectStore>(
            false, ProjectStoreServices{.questions = nullptr, .usage = {}, .apiKeys = secrets});
        opened = openLayers(*store, folder, layers, State::openedPhoto);
        store->setZoomScale(zoom);
        view = std::make_unique<CanvasView>(*store);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
        view->scrollWorkspaceTo(view->geometryAt().canvasDocumentOrigin(view->effectiveZoom()) - QPointF(20, 20));
        QApplication::processEvents();
    }

    const PaintProject& project() const { return SelectionStates::activeProject(*store); }
    QStringList steps() const
    {
        QStringList titles;
        for (const PaintHistoryEntry& entry : store->history(opened.id).entries)
            titles << entry.title;
        return titles;
    }
    // The canvas against a fresh render of the project, the marching ants (they move with the
    // clock, along the canvas's edge) left out.
    testing::AssertionResult showsItsProject() const
    {
        const QRegion ants = view->selectionOverlayDirtyRegion(true);
        const QPointF centre = view->canvasOriginInViewport()
            + QPointF(project().canvasWidth, project().canvasHeight) * view->effectiveZoom() / 2;
        if (ants.contains(centre.toPoint()))
            return testing::AssertionFailure() << "the outline's region covers the canvas: nothing would be compared";
        return CanvasShownRender::showsFreshRender(*store, *view, ants);
    }
};

struct Command {
    std::string name;
    QString step;
    bool twoLayers = false;
    // Runs the command on the store as the user would.
    std::function<void(OpenedPhotoCanvas&)> run;
    // The layer left in the project, from the project as it opened.
    std::function<QImage(const PaintProject&)> expected;
    int tolerance = 0;
};

QImage answerPicture(int width, int height)
{
    QImage image = blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixelRef(image, x, y) = qRgb((x * 5) % 256, 255 - (y * 3) % 256, (x + y) % 256);
    return image;
}

std::vector<Command> commands()
{
    std::vector<Command> list;
    for (const SablecrestPlugin& plugin : PluginCatalog::builtIn()) {
        list.push_back({plugin.title.toStdString(), plugin.title, false,
                        [plugin](OpenedPhotoCanvas& c) { EXPECT_TRUE(c.store->applyPlugin(plugin)); },
                        [plugin](const PaintProject& p) {
                            const QImage layer = layerPixels(p, 0);
                            return plugin.effect == SablecrestPluginEffect::posterize
                                ? posterized(layer)
                                : effectWithNothingSelected(plugin, layer);
                        }});
    }
    list.push_back({"Color Removal", QStringLiteral("Color Removal"), false,
                    [](OpenedPhotoCanvas& c) {
                        c.store->beginColorRemovalPreview();
                        c.store->previewColorRemoval(ColorRemovalSettings{1, 0, ColorRemovalPreset::white});
                        c.store->commitColorRemovalPreview();
                    },
                    [](const PaintProject& p) { return colourRemoved(layerPixels(p, 0), 255, 255, 255, 1, 0); }});
    list.push_back({"Align Object", QStringLiteral("Align Object"), false,
                    [](OpenedPhotoCanvas& c) {
                        c.store->beginAlignObjectPreview();
                        c.store->previewAlignObject(AlignObjectAction::bottomRight);
                        c.store->commitAlignObjectPreview();
                    },
                    [](const PaintProject& p) {
                        return aligned(layerPixels(p, 0), QRect(0, 0, int(p.canvasWidth), int(p.canvasHeight)), 1, 1);
                    }});
    list.push_back({"Merge Down", QStringLiteral("Flatten Down"), true,
                    [](OpenedPhotoCanvas& c) { c.store->flattenLayerDown(c.project().selectedLayerID); },
                    [](const PaintProject& p) {
                        return mergedDown(layerPixels(p, 0), 1, layerPixels(p, 1), p.layers[1].opacity);
                    },
                    mergeTolerance});
    list.push_back({"Generative Fill", QStringLiteral("Generative Fill"), false,
                    [](OpenedPhotoCanvas& c) {
                        OnlineStandIn service;
                        const QImage answer =
                            answerPicture(int(c.project().canvasWidth), int(c.project().canvasHeight));
                        service.enqueueJson(200, imageEditAnswer(answer));
                        const std::optional<Status> status = waitForFuture(c.store->performGenerativeFill(
                            {QStringLiteral("a kite"), GenerativeFillImageModel::gptImage1, false}));
                        ASSERT_TRUE(status && status->ok()) << (status ? status->error().toStdString() : "no answer");
                    },
                    [](const PaintProject& p) { return answerPicture(int(p.canvasWidth), int(p.canvasHeight)); }});
    return list;
}

// Each command from a just-opened photo, on a layer large enough for its change to be stored at
// once and compressed in the background and on a small one: the stored bytes are the command's
// result, and the canvas shows the project before those bytes are made and after.
TEST(CanvasOpenedPhotoCommandsTest, EachCommandStoresAndShowsItsResult)
{
    for (const Command& command : commands()) {
        const QSize small(SelectionStates::canvasWidth, SelectionStates::canvasHeight);
        for (const QSize size : {QSize(1024, 2048), small}) {
            const bool large = size != small;
            SCOPED_TRACE(command.name + (large ? ", large" : ", small"));
            const LayerSpec photo{artwork(size.width(), size.height()), QStringLiteral("Photo")};
            const LayerSpec ink{artwork(size.height(), size.width()).transformed(QTransform().rotate(90)),
                                QStringLiteral("Ink"), 0.6};
            const std::vector<LayerSpec> layers =
                command.twoLayers ? std::vector<LayerSpec>{photo, ink} : std::vector<LayerSpec>{photo};
            OpenedPhotoCanvas c(layers, large ? 0.25 : 4);
            const QStringList steps = c.steps();
            const QImage expected = command.expected(c.opened);
            ASSERT_FALSE(expected.isNull());

            c.store->pixels().holdBackground(true);
            command.run(c);
            EXPECT_EQ(c.steps(), steps + QStringList{command.step});
            EXPECT_TRUE(c.showsItsProject()) << "before its bytes are made";
            c.store->pixels().waitForBackground();
            const PaintProject& after = c.project();
            EXPECT_TRUE(samePixels(layerPixels(after, 0), expected, command.tolerance)) << "the stored bytes";
            c.view->viewport()->update();
            EXPECT_TRUE(c.showsItsProject()) << "once they are";
        }
    }
}

}
