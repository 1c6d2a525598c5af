#include "CanvasShownRender.h"

#include "models/PluginCatalog.h"
#include "models/png/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "raster/PixelBlend.h"
#include "raster/PixelKernels.h"
#include "raster/TransformedImageKernel.h"
#include "services/plugins/PluginEffectFilters.h"
#include "support/MemoryShortage.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Every command that changes the selected layer's pixels at one click, each stored as an edit
// that copies and compresses only the rows it changes: on a layer large enough for the change to
// be stored at once and compressed in the background, and on a small one.
namespace {

using CanvasShownRender::ShownCanvas;
namespace LRS = LayerRasterService;

// The size of the large project: a change of most of its rows holds more than 4 MiB.
constexpr int largeWidth = 1024, largeHeight = 2048;

QImage premultipliedImage(int width, int height, const std::function<QRgb(int, int)>& pixel)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

// An opaque photo, and over it the selected layer: a block of one translucent colour over most of
// its rows (what the bucket fills), a gradient of alphas beside it, and a transparent margin.
PaintProject commandProject(int width, int height)
{
    const QImage photo = premultipliedImage(width, height, [](int x, int y) {
        return qRgb((x * 7) % 256, (y * 5) % 256, (x * 3 + y) % 256);
    });
    const QRect block(width / 10, height / 20, width * 6 / 10, height * 9 / 10);
    const QImage paint = premultipliedImage(width, height, [&](int x, int y) -> QRgb {
        if (block.contains(x, y)) // one colour for the bucket, changing a little across and down
            return qRgba(40 + y * 8 / height, 80, 20 + x * 8 / width, 160);
        if (x < width * 3 / 4 || y < 2)
            return 0;
        const int a = (x * 11 + y * 3) % 256;
        return qRgba(a * 3 / 4, a / 2, a / 5, a);
    });
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = "Commands";
    p.canvasWidth = width;
    p.canvasHeight = height;
    PaintLayer bottom{QUuid::createUuid(), "Photo", true, false, 1, PngCodec::encode(photo)};
    PaintLayer top{QUuid::createUuid(), "Paint", true, false, 0.8, PngCodec::encode(paint)};
    p.layers = {bottom, top};
    p.selectedLayerID = top.id;
    return p;
}

// Pixels decoded from bytes by the decoder alone, nothing kept.
QImage decoded(const std::optional<PngData>& png)
{
    return png ? PngCodec::decode(PngData(png->bytes())).value_or(QImage()) : QImage();
}

QImage selectedPixels(const PaintProject& p) { return decoded(p.layer(p.selectedLayerID)->bitmapPNGData); }

// A selection of most of the canvas's rows, in from the edges.
PixelSelection largeSelection(const PaintProject& p)
{
    return PixelSelection{std::round(p.canvasWidth * 0.2), std::round(p.canvasHeight * 0.04),
                          std::round(p.canvasWidth * 0.5), std::round(p.canvasHeight * 0.9), std::nullopt};
}

void select(ShownCanvas& c, const PixelSelection& selection)
{
    PaintProject p = c.project();
    p.pixelSelection = selection;
    p.isCanvasSelected = true;
    c.store->setOpenProject(0, p);
}

// The selection's outline, which a fresh render does not draw, goes without a step.
void unselect(ShownCanvas& c)
{
    PaintProject p = c.project();
    p.pixelSelection.reset();
    p.isCanvasSelected = false;
    c.store->setOpenProject(0, p);
}

QRect area(const PixelSelection& s) { return QRect(int(s.x), int(s.y), int(s.width), int(s.height)); }

// A click of the canvas tool at a canvas point.
void click(ShownCanvas& c, QPointF at)
{
    QWidget* w = c.target();
    CanvasShownRender::sendMouse(w, QEvent::MouseButtonPress, c.at(at.x(), at.y()), Qt::LeftButton, Qt::LeftButton);
    CanvasShownRender::sendMouse(w, QEvent::MouseButtonRelease, c.at(at.x(), at.y()), Qt::LeftButton, Qt::NoButton);
}

QPointF bucketPoint(const PaintProject& p) { return QPointF(p.canvasWidth * 0.3, p.canvasHeight * 0.5); }

const SablecrestPlugin& posterize()
{
    for (const SablecrestPlugin& plugin : PluginCatalog::builtIn()) {
        if (plugin.effect == SablecrestPluginEffect::posterize)
            return plugin;
    }
    return PluginCatalog::builtIn().front();
}

QImage pasted() { return premultipliedImage(64, 48, [](int x, int y) { return qRgba(x * 3, 0, y * 5, 200 + y); }); }

PixelSelection pastedPlacement(const PaintProject& p)
{
    // Stretched over most rows, and off the right edge.
    return PixelSelection{std::round(p.canvasWidth * 0.6), std::round(p.canvasHeight * 0.03),
                          std::round(p.canvasWidth * 0.6), std::round(p.canvasHeight * 0.94), std::nullopt};
}

struct Command {
    const char* name;
    // The history title, which the status line names a failure with unless `failsAs` does.
    QString title;
    // Before the command, not timed by anything: a selection, a tool, floating pixels.
    std::function<void(ShownCanvas&)> setUp;
    std::function<void(ShownCanvas&)> run;
    // The selected layer's pixels after the command, from the project before it (and the whole
    // images it holds), worked out as the command worked them out when it stored whole images;
    // `c` as it stands before the command.
    std::function<QImage(const PaintProject&, ShownCanvas& c)> expected;
    QString failsAs = {};
    // What the status line says when memory runs out, when it is not the layer's change.
    QString withoutMemory = {};
    // What the status line says of any failure, when it gives no reason.
    QString failure = {};
};

std::vector<Command> commands()
{
    const auto none = [](ShownCanvas&) {};
    const auto selectMost = [](ShownCanvas& c) { select(c, largeSelection(c.project())); };
    const auto rotated = [](const PaintProject& p, const std::optional<PixelSelection>& selection) {
        const QImage before = selectedPixels(p);
        const QRectF work = LRS::detail::workRect(selection, p.canvasWidth, p.canvasHeight);
        QImage base = selection ? before.copy() : LRS::transparentImage(p.canvasWidth, p.canvasHeight);
        const QRect drawn = selection ? area(*selection) : before.rect();
        if (selection)
            LRS::detail::clearSelectedPixels(base, p.canvasWidth, p.canvasHeight, work, std::nullopt);
        // The layer or the selection turns through the kernel that its own tests hold to a plain
        // model; here only which pixels it is given and where its result goes are checked.
        QTransform t;
        t.scale(base.width() / p.canvasWidth, base.height() / p.canvasHeight);
        t.translate(work.center().x(), work.center().y());
        t.rotate(30);
        t.scale(0.8, 0.8);
        t.translate(-work.width() / 2, -work.height() / 2);
        t.scale(work.width() / drawn.width(), work.height() / drawn.height());
        t.translate(-drawn.x(), -drawn.y());
        RasterKernels::drawTransformed(base, before, t, drawn, nullptr);
        return base;
    };
    return {
        {"invert", "Invert", none, [](ShownCanvas& c) { c.store->invertActiveImage(); },
         [](const PaintProject& p, ShownCanvas&) { return *RasterKernels::invertedColors(selectedPixels(p)); }},
        {"invert a selection", "Invert", selectMost, [](ShownCanvas& c) { c.store->invertActiveImage(); },
         [](const PaintProject& p, ShownCanvas&) {
             QImage image = selectedPixels(p);
             RasterKernels::invertColors(image, area(*p.pixelSelection), nullptr);
             return image;
         }},
        {"flip horizontally", "Flip Horizontal", none, [](ShownCanvas& c) { c.store->flipSelectedLayer(true); },
         [](const PaintProject& p, ShownCanvas&) { return RasterKernels::mirroredImage(selectedPixels(p), true); }},
        {"flip vertically", "Flip Vertical", none, [](ShownCanvas& c) { c.store->flipSelectedLayer(false); },
         [](const PaintProject& p, ShownCanvas&) { return RasterKernels::mirroredImage(selectedPixels(p), false); }},
        {"flip a selection", "Flip Vertical", selectMost, [](ShownCanvas& c) { c.store->flipSelectedLayer(false); },
         [](const PaintProject& p, ShownCanvas&) {
             QImage image = selectedPixels(p);
             RasterKernels::mirrorSelectedPixels(image, area(*p.pixelSelection), nullptr, false);
             return image;
         }},
        {"rotate and zoom", "Rotate / Zoom", none,
         [](ShownCanvas& c) { c.store->rotateZoomSelectedLayer(RotateZoomDialogResult{30, 80}); },
         [rotated](const PaintProject& p, ShownCanvas&) { return rotated(p, std::nullopt); }},
        {"rotate and zoom a selection", "Rotate / Zoom", selectMost,
         [](ShownCanvas& c) { c.store->rotateZoomSelectedLayer(RotateZoomDialogResult{30, 80}); },
         [rotated](const PaintProject& p, ShownCanvas&) { return rotated(p, p.pixelSelection); }},
        // The pixels go to the clipboard first; their bytes are made later, so the copy meets no
        // shortage and the clear of the layer is what fails.
        {"cut", "Cut", selectMost, [](ShownCanvas& c) { c.store->cutSelectedCanvasPixels(); },
         [](const PaintProject& p, ShownCanvas&) {
             QImage image = selectedPixels(p);
             LRS::detail::clearSelectedPixels(image, p.canvasWidth, p.canvasHeight, QRectF(area(*p.pixelSelection)),
                                              std::nullopt);
             return image;
         }},
        {"cut the whole canvas", "Cut",
         [](ShownCanvas& c) {
             const PaintProject& p = c.project();
             select(c, PixelSelection{0, 0, p.canvasWidth, p.canvasHeight, std::nullopt});
         },
         [](ShownCanvas& c) { c.store->cutSelectedCanvasPixels(); },
         [](const PaintProject& p, ShownCanvas&) { return LRS::transparentImage(p.canvasWidth, p.canvasHeight); }},
        {"drop pasted pixels", "Drop Selection",
         [](ShownCanvas& c) {
             const PixelSelection at = pastedPlacement(c.project());
             c.store->pasteImageIntoActiveProject(PastedImage{*PngCodec::encode(pasted()), 64, 48, at.x, at.y}, false);
             select(c, at);
             QApplication::processEvents();
         },
         [](ShownCanvas& c) { c.store->dropSelection(); },
         [](const PaintProject& p, ShownCanvas&) {
             return LRS::compositedTransformedImage(pasted(), selectedPixels(p), p.canvasWidth, p.canvasHeight,
                                                    QRectF(area(*p.pixelSelection)));
         }},
        {"flatten down", "Flatten Down", none, [](ShownCanvas& c) { c.store->flattenLayerDown(c.project().selectedLayerID); },
         [](const PaintProject& p, ShownCanvas&) {
             QImage image = decoded(p.layers[0].bitmapPNGData);
             QPainter painter(&image);
             painter.setOpacity(p.layers[1].opacity);
             painter.drawImage(0, 0, selectedPixels(p));
             return image;
         },
         "Flatten"},
        {"an effect", posterize().title, none, [](ShownCanvas& c) { c.store->applyPlugin(posterize()); },
         [](const PaintProject& p, ShownCanvas&) { return PluginEffectFilters::apply(SablecrestPluginEffect::posterize, selectedPixels(p)); },
         {}, {}, posterize().title + QStringLiteral(" could not process this layer")},
        {"a paint bucket fill", "Paint Bucket",
         [](ShownCanvas& c) {
             c.store->setSelectedTool(PaintTool::paintBucket);
             c.store->setPaintBucketMatchPercentage(10);
             c.store->setPrimaryColor(ColorValue{0.9, 0.2, 0.1, 0.7});
         },
         [](ShownCanvas& c) { click(c, bucketPoint(c.project())); },
         [](const PaintProject& p, ShownCanvas&) {
             QImage image = selectedPixels(p);
             const QPointF at = bucketPoint(p);
             RasterKernels::paintRegion(image, RasterKernels::similarRegion(image, at.toPoint(), 10),
                                        PixelBlend::premultipliedFill(ColorValue{0.9, 0.2, 0.1, 0.7}.toQColor()));
             return image;
         }},
        {"a text", "Text",
         [](ShownCanvas& c) {
             c.store->setSelectedTool(PaintTool::text);
             c.store->setTextFontSize(c.project().canvasHeight / 3);
             QApplication::setActiveWindow(c.view.get());
             click(c, QPointF(4, 3));
             QTest::keyClicks(c.view->draftOverlays().textEditor, QStringLiteral("Wg"));
         },
         [](ShownCanvas& c) {
             c.view->commitActiveText();
             c.store->setSelectedTool(PaintTool::paintbrush);
         },
         // The draft drawn on the layer's whole image through a pixel cache of its own.
         [](const PaintProject& p, ShownCanvas& c) {
             const CanvasTextDraft d = c.view->activeTextDraft().value_or(CanvasTextDraft{});
             PixelCache own;
             PaintLayer layer = *p.layer(p.selectedLayerID);
             EXPECT_TRUE(own.decode(*layer.bitmapPNGData));
             EXPECT_TRUE(LRS::drawText(own, d.text, layer, p.canvasWidth, p.canvasHeight, d.point, d.color,
                                       d.fontFamily, d.isBold, d.isItalic, d.isUnderlined, d.isStruckThrough,
                                       d.alignment, d.textBoxSize, d.fontSize));
             own.waitForBackground();
             return decoded(layer.bitmapPNGData);
         }},
    };
}

}

// What each command stores is what it makes of the layer, and what the canvas shows is a fresh
// render of what is stored: on a large layer, where the change is stored before its bytes are
// made (and the canvas shows it meanwhile), and on a small one, compressed at once.
TEST(CanvasLayerCommandsTest, EachCommandStoresAndShowsWhatItMakesOfTheLayer)
{
    for (const Command& command : commands()) {
        for (const QSize size : {QSize(largeWidth, largeHeight), QSize(60, 40)}) {
            const bool large = size.width() == largeWidth;
            SCOPED_TRACE(std::string(command.name) + (large ? ", large" : ", small"));
            const PaintProject start = commandProject(size.width(), size.height());
            ShownCanvas c(start, large ? 0.25 : 4, QPointF(-20, -20));
            command.setUp(c);
            const QStringList titles = [&] {
                QStringList list;
                for (const PaintHistoryEntry& e : c.store->history(start.id).entries)
                    list << e.title;
                return list;
            }();
            const QImage expected = command.expected(c.project(), c);
            ASSERT_FALSE(expected.isNull());
            // Held, so that the bytes are still to be made when the canvas is looked at below,
            // however fast the background is; the wait for it lets it go.
            c.store->pixels().holdBackground(true);
            command.run(c);
            ASSERT_EQ(c.store->history(start.id).entries.size(), size_t(titles.size() + 1)) << "one step";
            EXPECT_EQ(c.store->history(start.id).entries.back().title, command.title);
            unselect(c);
            const std::optional<PngData> stored = c.project().layer(c.project().selectedLayerID)->bitmapPNGData;
            ASSERT_TRUE(stored);
            if (large && command.title != QStringLiteral("Text")) {
                EXPECT_FALSE(stored->isMade()) << "compressed in the background";
            }
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "before its bytes are made";
            c.store->pixels().waitForBackground();
            EXPECT_EQ(decoded(stored), expected) << "the stored bytes";
            c.view->viewport()->update();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "once they are";
        }
    }
}

// A command whose layer's pixels or memory cannot be had stores nothing and makes no step; the
// status line says why.
TEST(CanvasLayerCommandsTest, EachCommandThatFailsSaysWhyAndStoresNothing)
{
    for (const Command& command : commands()) {
        for (const bool memoryRunsOut : {true, false}) {
            SCOPED_TRACE(std::string(command.name) + (memoryRunsOut ? ", memory runs out" : ", the layer's bytes do not decode"));
            PaintProject start = commandProject(60, 40);
            if (!memoryRunsOut) {
                // The drawing of damaged pixels is the canvas's concern: the bytes are a PNG's
                // header and nothing more.
                start.layers[1].bitmapPNGData = PngData(QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
            }
            ShownCanvas c(start, 4, QPointF(-20, -20));
            command.setUp(c);
            const PaintProject before = c.project();
            const size_t steps = c.store->history(start.id).entries.size();
            {
                std::optional<MemoryShortage::Simulation> shortage;
                if (memoryRunsOut)
                    shortage.emplace();
                command.run(c);
            }
            const bool canvasTool = command.title == QStringLiteral("Paint Bucket") || command.title == QStringLiteral("Text");
            const QString why = !memoryRunsOut            ? QStringLiteral("the layer's pixels could not be read")
                : !command.withoutMemory.isEmpty() ? command.withoutMemory
                : canvasTool                       ? QStringLiteral("there is not enough memory to paint on the layer")
                                                   : QStringLiteral("there is not enough memory to change the layer");
            const QString title = command.failsAs.isEmpty() ? command.title : command.failsAs;
            EXPECT_EQ(c.store->statusMessage(),
                      command.failure.isEmpty() ? title + QStringLiteral(" failed: ") + why : command.failure);
            EXPECT_EQ(c.store->history(start.id).entries.size(), steps) << "no step";
            EXPECT_EQ(c.project().layers, before.layers) << "nothing stored";
        }
    }
}

// A command right after an invert whose bytes are still being compressed stores what it makes of
// the inverted layer, and one of the whole layer does not wait for those bytes: they are made
// first in the background, then its own (a second invert's are those of the layer before).
TEST(CanvasLayerCommandsTest, EachCommandAfterAnotherStillBeingCompressedStoresWhatItMakes)
{
    const QStringList wholeLayer = {"invert", "flip horizontally", "flip vertically", "rotate and zoom", "an effect"};
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        const PaintProject start = commandProject(largeWidth, largeHeight);
        ShownCanvas c(start, 0.25, QPointF(-20, -20));
        c.store->pixels().holdBackground(true);
        const PngData opened = *c.project().layer(c.project().selectedLayerID)->bitmapPNGData;
        c.store->invertActiveImage();
        const PngData inverted = *c.project().layer(c.project().selectedLayerID)->bitmapPNGData;
        ASSERT_FALSE(inverted.isMade());
        command.setUp(c);
        // What the command makes of the inverted pixels, worked out from bytes of their own.
        PaintProject before = c.project();
        const std::optional<QImage> invertedPixels = c.store->pixels().decode(inverted);
        ASSERT_TRUE(invertedPixels);
        for (PaintLayer& layer : before.layers) {
            if (layer.id == before.selectedLayerID)
                layer.bitmapPNGData = PngCodec::encode(*invertedPixels);
        }
        const QImage expected = command.expected(before, c);
        ASSERT_FALSE(expected.isNull());
        const size_t steps = c.store->history(start.id).entries.size();
        command.run(c);
        ASSERT_EQ(c.store->history(start.id).entries.size(), steps + 1) << "one step";
        unselect(c);
        const std::optional<PngData> stored = c.project().layer(c.project().selectedLayerID)->bitmapPNGData;
        ASSERT_TRUE(stored);
        if (wholeLayer.contains(QString::fromUtf8(command.name))) {
            EXPECT_FALSE(inverted.isMade()) << "not waited for";
            // An invert put back by another is the value it began from; any other is its own.
            if (std::string_view(command.name) == "invert")
                EXPECT_TRUE(stored->sharesBufferWith(opened));
            else
                EXPECT_FALSE(stored->isMade());
        }
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "before the bytes are made";
        c.store->pixels().waitForBackground();
        EXPECT_EQ(inverted.bytes(), PngCodec::encode(*invertedPixels)->bytes());
        EXPECT_EQ(decoded(stored), expected) << "the stored bytes";
        c.view->viewport()->update();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "once they are";
    }
}

// A command of the whole layer given again and again (a held key) comes back to the values before
// it: every second step is the very value two steps before, and the canvas shows each step, its
// undo and its redo as a fresh render of what is stored, before any bytes are made and after.
TEST(CanvasLayerCommandsTest, EachCommandGivenAgainShowsTheValueItComesBackTo)
{
    const std::set<std::string> comingBack = {"invert", "flip horizontally", "flip vertically"};
    for (const Command& command : commands()) {
        if (!comingBack.contains(command.name))
            continue;
        SCOPED_TRACE(command.name);
        const PaintProject start = commandProject(largeWidth, largeHeight);
        ShownCanvas c(start, 0.25, QPointF(-20, -20));
        const auto value = [&c] { return *c.project().layer(c.project().selectedLayerID)->bitmapPNGData; };
        std::vector<PngData> values{value()};
        std::vector<QImage> expected{decoded(values.front())};
        c.store->pixels().holdBackground(true);
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(i);
            expected.push_back(command.expected(c.project(), c));
            command.run(c);
            values.push_back(value());
            if (i >= 2) {
                EXPECT_TRUE(values.back().sharesBufferWith(values[size_t(i) - 2]));
            }
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
        for (const bool undo : {true, true, false}) {
            if (undo)
                c.store->undo(start.id);
            else
                c.store->redo(start.id);
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << (undo ? "undone" : "redone");
        }
        c.store->pixels().waitForBackground();
        c.view->viewport()->update();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "once the bytes are made";
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(decoded(values[i]), expected[i]) << "value " << i;
    }
}
