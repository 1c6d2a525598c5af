#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "services/io/ProjectFileService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

QImage photoLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed * 40) % 256, (y * 5 + seed) % 256, (x + y + seed) % 256));
    return image;
}

// A canvas on a project of three photo layers whose store keeps almost nothing decoded beyond
// what is shown: a one-byte budget, as on a machine whose memory is all but taken. Or, opened
// from a saved package, with the budget given.
struct TightCanvas {
    std::shared_ptr<PixelCache> pixels;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<CanvasView> view;
    QUuid projectID = QUuid::createUuid();
    std::vector<QUuid> layerIDs;
    QTemporaryDir folder;

    enum class From { memory, package };
    // topOpacity: the top layer's; at 1 it hides the layers under it (the pixels are opaque).
    explicit TightCanvas(From from = From::memory, PixelCache::Limits limits = PixelCache::Limits{.decodedBytes = 1},
                         double topOpacity = 0.7)
        : pixels(std::make_shared<PixelCache>(limits))
    {
        ProjectStoreServices services;
        services.pixels = pixels;
        store = std::make_unique<ProjectStore>(false, std::move(services));
        PaintProject project;
        project.id = projectID;
        project.title = "Layers";
        project.canvasWidth = 300;
        project.canvasHeight = 200;
        for (int i = 0; i < 3; ++i) {
            PaintLayer layer;
            layer.id = QUuid::createUuid();
            layer.name = QStringLiteral("Layer %1").arg(i + 1);
            layer.opacity = i == 2 ? topOpacity : 0.7;
            layer.bitmapPNGData = PngCodec::encode(photoLike(300, 200, i));
            layerIDs.push_back(layer.id);
            project.layers.push_back(layer);
        }
        project.selectedLayerID = layerIDs[1];
        if (from == From::package) {
            const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Layers.sablecrest")));
            EXPECT_TRUE(ProjectFileService::save(project, url).ok());
            EXPECT_TRUE(store->openProject(url)) << store->statusMessage().toStdString();
            projectID = store->activeProjectID().value_or(QUuid());
        } else {
            store->setOpenProjects({project});
            store->setActiveProjectID(projectID);
            store->recordHistory(projectID, "Open", "doc");
        }
        view = std::make_unique<CanvasView>(*store);
        view->resize(500, 400);
        view->show();
        QApplication::processEvents();
        // The canvas's corner 20 points inside the viewport: all of it in view.
        view->scrollWorkspaceTo(view->geometryAt().canvasDocumentOrigin(view->effectiveZoom()) - QPointF(20, 20));
    }

    const PaintProject& project() const { return store->openProjects().front(); }
    const PngData& png(int layer) const { return *project().layers[size_t(layer)].bitmapPNGData; }

    // Decodes of PNGs nobody shows (another tab's layers, history steps), which press on the
    // budget.
    void decodeOthers(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(pixels->decode(*PngCodec::encode(photoLike(300, 200, 10 + i))));
    }

    void repaint()
    {
        view->viewport()->repaint();
        QApplication::processEvents();
    }

    // A brush stroke across the selected layer.
    void strokeAcross()
    {
        store->setSelectedTool(PaintTool::paintbrush);
        store->setBrushSize(9);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(20, 100));
        for (int x = 30; x <= 280; x += 10)
            QTest::mouseMove(view->viewport(), at(x, 100 + (x % 40) - 20));
        QApplication::processEvents();
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(280, 100));
    }

    QPoint at(double x, double y) const
    {
        const QPointF o = view->canvasOriginInViewport();
        const double z = view->effectiveZoom();
        return QPoint(int(std::floor(o.x() + x * z)), int(std::floor(o.y() + y * z)));
    }
};

// Under any pressure on the budget, what the canvas shows is decoded once: repaints, and the
// other decodes between them, never make it decode a shown layer again. What it does not show
// (a layer hidden since) goes when something else needs the room.
TEST(CanvasShownPixelsTest, ShownLayersAreDecodedOnceWhateverTheBudget)
{
    TightCanvas c;
    c.repaint();
    const qint64 first = c.pixels->fullDecodeCount();
    ASSERT_EQ(first, 3) << "each layer once for the first paint";
    for (int round = 0; round < 3; ++round) {
        c.decodeOthers(2);
        c.repaint();
        EXPECT_EQ(c.pixels->fullDecodeCount(), first + 2 * (round + 1)) << "round " << round;
    }
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(c.pixels->holdsDecoded(c.png(layer))) << layer;

    // The top layer hidden (and not the selected one): it is let go first.
    PaintProject p = c.project();
    p.layers[2].isVisible = false;
    const PngData hidden = c.png(2);
    c.store->setOpenProject(0, p);
    c.repaint();
    c.decodeOthers(1);
    EXPECT_FALSE(c.pixels->holdsDecoded(hidden));
    EXPECT_TRUE(c.pixels->holdsDecoded(c.png(0)));
    EXPECT_TRUE(c.pixels->holdsDecoded(c.png(1)));
}

// A stroke's new PNG is kept as its layer's pixels from the moment it is encoded, before the
// canvas has drawn it; the PNG it started from is an older snapshot, let go before anything
// shown once the canvas shows the new one.
TEST(CanvasShownPixelsTest, AStrokesPixelsAreKeptAndItsBasisGoesBeforeAnythingShown)
{
    TightCanvas c;
    c.repaint();
    const PngData before = c.png(1);
    const qint64 decodes = c.pixels->fullDecodeCount();

    c.strokeAcross();
    QApplication::processEvents();
    const PngData after = c.png(1);
    ASSERT_FALSE(after.sharesBufferWith(before)) << "the stroke was written";
    EXPECT_TRUE(c.pixels->holdsDecoded(after));

    c.decodeOthers(2);
    c.repaint();
    c.decodeOthers(1);
    EXPECT_EQ(c.pixels->fullDecodeCount(), decodes + 3) << "only the others were decoded";
    EXPECT_TRUE(c.pixels->holdsDecoded(after));
    EXPECT_FALSE(c.pixels->holdsDecoded(before)) << "the superseded snapshot went, not a shown layer";
    for (int layer : {0, 2})
        EXPECT_TRUE(c.pixels->holdsDecoded(c.png(layer))) << layer;
}

}

// Below full size the canvas reads levels of its layers: once they are made, a repaint decodes
// no layer, whatever else is decoded between repaints and whatever the edit, and of the full
// images only the selected layer's, which the next edit starts from, is kept as shown.
TEST(CanvasShownPixelsTest, BelowFullSizeARepaintDecodesNoLayer)
{
    TightCanvas c;
    c.store->setZoomScale(0.4);
    c.repaint();
    const int level = CanvasRenderer::shownLevel(QSize(300, 200), 0.4 * c.view->viewport()->devicePixelRatioF());
    ASSERT_GT(level, 0);
    qint64 decodes = c.pixels->fullDecodeCount();
    ASSERT_EQ(decodes, 3) << "each layer once for its level";
    c.decodeOthers(2);
    decodes += 2;
    for (int layer = 0; layer < 3; ++layer) {
        EXPECT_TRUE(c.pixels->isShown(c.png(layer), level)) << layer;
        EXPECT_TRUE(c.pixels->holdsReduced(c.png(layer), level)) << layer;
        EXPECT_EQ(c.pixels->holdsDecoded(c.png(layer)), layer == 1) << layer;
    }

    struct Step {
        const char* name;
        std::function<void()> apply;
        bool selectedDecoded = true; // an undo or redo shows bytes no edit starts from yet
    };
    const std::vector<Step> steps = {
        {"a repaint", [] {}},
        {"an opacity change",
         [&] {
             PaintProject p = c.project();
             p.layers[0].opacity = 0.3;
             c.store->setOpenProject(0, p);
             c.store->recordHistory(c.projectID, "Opacity", "doc");
         }},
        {"a stroke", [&] { c.strokeAcross(); }},
        {"undo", [&] { c.store->undo(c.projectID); }, false},
        {"redo", [&] { c.store->redo(c.projectID); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const PaintProject before = c.project();
        step.apply();
        c.repaint();
        c.decodeOthers(1);
        decodes += 1;
        c.repaint();
        EXPECT_EQ(c.pixels->fullDecodeCount(), decodes) << "only the others were decoded";
        EXPECT_FALSE(c.pixels->holdsDecoded(c.png(0)));
        if (step.selectedDecoded) {
            EXPECT_TRUE(c.pixels->holdsDecoded(c.png(1))) << "the selected layer";
        }
    }
}

// A project opened zoomed out, on a machine with room to spare: each layer is decoded once, to
// check it and make the level the canvas reads, and then only the selected layer's full-size
// pixels stay, which its first stroke starts from. Nothing is decoded again for that stroke, its
// undo, or a repaint.
// With the top layer at full opacity the canvas draws nothing of the layers under it, so it
// never asks for their levels: the images the open decoded must go all the same.
TEST(CanvasShownPixelsTest, AProjectOpenedBelowFullSizeKeepsOnlyTheSelectedLayerAtFullSize)
{
    for (const double topOpacity : {0.7, 1.0}) {
        SCOPED_TRACE(topOpacity);
        TightCanvas c(TightCanvas::From::package, PixelCache::Limits{}, topOpacity);
        ASSERT_EQ(c.store->openProjects().size(), 1u);
        c.store->setZoomScale(0.4);
        c.repaint();
        const int level = CanvasRenderer::shownLevel(QSize(300, 200), 0.4 * c.view->viewport()->devicePixelRatioF());
        ASSERT_GT(level, 0);
        EXPECT_EQ(c.pixels->fullDecodeCount(), 3) << "each layer once";
        for (int layer = 0; layer < 3; ++layer) {
            EXPECT_TRUE(c.pixels->holdsReduced(c.png(layer), level)) << layer;
            EXPECT_EQ(c.pixels->holdsDecoded(c.png(layer)), layer == 1) << layer;
        }

        const PngData opened = c.png(1);
        c.strokeAcross();
        c.repaint();
        ASSERT_FALSE(c.png(1).sharesBufferWith(opened)) << "the stroke was written";
        c.store->undo(c.projectID);
        c.repaint();
        EXPECT_EQ(c.pixels->fullDecodeCount(), 3) << "the stroke and its undo decoded nothing";
        EXPECT_FALSE(c.pixels->holdsDecoded(c.png(0)));
        EXPECT_FALSE(c.pixels->holdsDecoded(c.png(2)));
    }
}
