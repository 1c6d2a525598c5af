#include "CanvasSelectionTestSupport.h"

#include "views/canvas/InlineCanvasTextEditor.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "support/MemoryShortage.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

struct Case {
    const char* name;
    PaintTool tool;
    // Begins the edit while memory is there.
    std::function<void(SelectionCanvas&)> begin;
    // The rest of the edit, taken while memory has run out.
    std::function<void(SelectionCanvas&)> finish;
    const char* title;
};

// Each edit on a layer with a red square, once with memory, where it is made as one step, and
// once with memory running out for its last part, where it makes no step, the layer keeps its
// pixels and the status line says "<title> failed: <reason>".
template <size_t count>
void expectEachSaysWhyItFailed(const Case (&cases)[count], const std::string& reason)
{
    for (const Case& c : cases) {
        for (const bool memoryRunsOut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (memoryRunsOut ? ", memory runs out" : ", with memory"));
            SelectionCanvas f(50, 40, QSize(900, 700), 4);
            f.paintLayer({{QRect(10, 10, 10, 10), Qt::red}});
            f.show();
            f.store->setSelectedTool(c.tool);
            const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;
            const QStringList titles = f.titles();

            c.begin(f);
            {
                std::optional<MemoryShortage::Simulation> shortage;
                if (memoryRunsOut)
                    shortage.emplace();
                c.finish(f);
            }
            if (!memoryRunsOut) {
                EXPECT_EQ(f.titles(), titles + QStringList{c.title});
                EXPECT_NE(f.project().layers.front().bitmapPNGData, before);
                continue;
            }
            EXPECT_EQ(f.store->statusMessage().toStdString(), std::string(c.title) + " failed: " + reason);
            EXPECT_EQ(f.project().layers.front().bitmapPNGData, before);
            EXPECT_EQ(f.titles(), titles);
        }
    }
}

void strokeAcross(SelectionCanvas& f) { f.drag({f.point(5, 5), f.point(18, 12), f.point(30, 20)}); }

}

// When the layer's new pixels cannot be made (memory runs out while they are compressed), the
// edit ends without a step and the layer keeps its pixels, as before; the status line says so,
// as the store's commands say what failed.
TEST(CanvasUnstoredEditTest, AnEditWhosePixelsCannotBeStoredSaysSo)
{
    const Case cases[] = {
        {"a stroke", PaintTool::paintbrush,
         [](SelectionCanvas& f) {
             f.press(f.point(5, 5));
             f.move(f.point(30, 20));
         },
         [](SelectionCanvas& f) { f.release(f.point(30, 20)); }, "Paintbrush"},
        {"a shape", PaintTool::shapes, [](SelectionCanvas& f) { f.drag({f.point(5, 5), f.point(30, 20)}); },
         [](SelectionCanvas& f) { f.view->commitActiveShape(); }, "Shapes"},
    };
    expectEachSaysWhyItFailed(cases, "the layer's new pixels could not be stored");
}

// When the memory for the edit's image cannot be had as the edit begins, the edit paints nothing
// and writes nothing, the layer keeps its pixels and the status line says so.
TEST(CanvasUnstoredEditTest, AnEditWithoutMemoryForItsImageSaysSo)
{
    const auto nothing = [](SelectionCanvas&) {};
    const Case cases[] = {
        {"a paintbrush stroke", PaintTool::paintbrush, nothing, strokeAcross, "Paintbrush"},
        {"a pencil stroke", PaintTool::pencil, nothing, strokeAcross, "Pencil"},
        {"an eraser stroke", PaintTool::eraser, nothing, strokeAcross, "Eraser"},
        {"a line", PaintTool::lineCurve, nothing, strokeAcross, "Line/Curve"},
        {"a gradient", PaintTool::gradient, nothing, strokeAcross, "Gradient"},
        {"a shape", PaintTool::shapes, nothing,
         [](SelectionCanvas& f) {
             strokeAcross(f);
             f.view->commitActiveShape();
         },
         "Shapes"},
        {"a fill", PaintTool::paintBucket, nothing,
         [](SelectionCanvas& f) { f.drag({f.point(12, 12), f.point(12, 12)}); }, "Paint Bucket"},
        // Text is drawn on the rows of its box as it is committed.
        {"a text", PaintTool::text,
         [](SelectionCanvas& f) {
             QApplication::setActiveWindow(f.view.get());
             f.drag({f.point(5, 5), f.point(5, 5)});
             QTest::keyClicks(f.view->draftOverlays().textEditor, QStringLiteral("Hi"));
         },
         [](SelectionCanvas& f) { f.view->commitActiveText(); }, "Text"},
        {"a move of selected pixels", PaintTool::moveSelectedPixels,
         [](SelectionCanvas& f) { f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt}); },
         [](SelectionCanvas& f) { f.drag({f.point(15, 15), f.point(20, 15), f.point(25, 18)}); }, "Move Pixels"},
        // Moved pixels are drawn over the layer until the drop, which makes the edit's image.
        {"a move of selected pixels, dropped", PaintTool::moveSelectedPixels,
         [](SelectionCanvas& f) {
             f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
             f.press(f.point(15, 15));
             f.move(f.point(20, 15));
         },
         [](SelectionCanvas& f) { f.release(f.point(20, 15)); }, "Move Pixels"},
        {"a nudge of selected pixels", PaintTool::moveSelectedPixels,
         [](SelectionCanvas& f) {
             f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
             QApplication::setActiveWindow(f.view.get());
             f.view->setFocus();
         },
         [](SelectionCanvas& f) { QTest::keyClick(f.target(), Qt::Key_Right); }, "Move Pixels"},
    };
    expectEachSaysWhyItFailed(cases, "there is not enough memory to paint on the layer");
}

// When memory runs out as the magic wand or the paint bucket floods its region, the click (or the
// pick and fill done again for a new match) stores and selects nothing new and makes no step; the
// status line says so, and once memory is back the same action is done.
TEST(CanvasUnstoredEditTest, AFloodWithoutMemorySaysSoAndIsDoneOnceMemoryIsBack)
{
    const QColor red(255, 0, 0);
    const QColor darkRed(200, 0, 0); // within a 15 % match of red, not within a 5 % one
    const auto clickAtTheRedBlock = [](SelectionCanvas& f) { f.drag({f.point(8, 8), f.point(8, 8)}); };
    const auto selected = [](SelectionCanvas& f) {
        return f.project().pixelSelection ? rectOf(*f.project().pixelSelection) : QRectF();
    };
    // Pixels of the layer the bucket's green covers.
    const auto greenPixels = [](SelectionCanvas& f) {
        const PaintLayer& layer = f.project().layers.front();
        const QImage image = PngCodec::decode(*layer.bitmapPNGData).value_or(QImage());
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0, 255, 0);
        return count;
    };
    struct FloodCase {
        const char* name;
        PaintTool tool;
        // With memory, before the action.
        std::function<void(SelectionCanvas&)> setUp;
        // Taken while memory has run out, then again once it is back.
        std::function<void(SelectionCanvas&)> act;
        const char* failure;
        // The step the action makes once memory is back; none for a pick or fill done again.
        const char* title;
        std::function<void(SelectionCanvas&)> expectDone;
    };
    const FloodCase cases[] = {
        {"a wand click", PaintTool::magicWand,
         [](SelectionCanvas& f) { f.setSelection(PixelSelection{1, 1, 2, 2, std::nullopt}); }, clickAtTheRedBlock, "Magic Wand failed: there is not enough memory to select the area", "Select",
         [&](SelectionCanvas& f) { EXPECT_EQ(selected(f), QRectF(5, 5, 10, 10)); }},
        {"a wand pick again for a new match", PaintTool::magicWand, clickAtTheRedBlock,
         [](SelectionCanvas& f) { f.store->setMagicWandMatchPercentage(f.store->magicWandMatchPercentage() + 10); },
         "Magic Wand failed: there is not enough memory to select the area", nullptr,
         [&](SelectionCanvas& f) { EXPECT_EQ(selected(f), QRectF(5, 5, 20, 10)); }},
        {"a bucket click", PaintTool::paintBucket, [](SelectionCanvas&) {}, clickAtTheRedBlock,
         "Paint Bucket failed: there is not enough memory to paint on the layer", "Paint Bucket",
         [&](SelectionCanvas& f) { EXPECT_EQ(greenPixels(f), 100); }},
        {"a bucket fill again for a new match", PaintTool::paintBucket, clickAtTheRedBlock,
         [](SelectionCanvas& f) { f.store->setPaintBucketMatchPercentage(f.store->paintBucketMatchPercentage() + 10); },
         "Paint Bucket failed: there is not enough memory to paint on the layer", nullptr,
         [&](SelectionCanvas& f) { EXPECT_EQ(greenPixels(f), 200); }},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.paintLayer({{QRect(5, 5, 10, 10), red}, {QRect(15, 5, 10, 10), darkRed}});
        // The layer's pixels are at hand: the region is what needs memory.
        ASSERT_TRUE(f.store->pixels().decode(*f.project().layers.front().bitmapPNGData));
        f.show();
        f.store->setMagicWandMatchPercentage(5);
        f.store->setPaintBucketMatchPercentage(5);
        f.store->setPrimaryColor(ColorValue{0, 1, 0, 1});
        f.store->setSelectedTool(c.tool);
        c.setUp(f);
        const PaintProject before = f.project();
        const QStringList titles = f.titles();

        {
            const MemoryShortage::Simulation shortage;
            c.act(f);
        }
        EXPECT_EQ(f.store->statusMessage().toStdString(), c.failure);
        EXPECT_EQ(f.project().layers, before.layers) << "nothing stored";
        EXPECT_EQ(f.project().pixelSelection, before.pixelSelection) << "nothing selected";
        EXPECT_EQ(f.titles(), titles) << "no step";
        EXPECT_FALSE(f.view->isDrawing());

        c.act(f);
        EXPECT_EQ(f.titles(), c.title ? titles + QStringList{c.title} : titles);
        c.expectDone(f);
    }
}

// A bucket click on a layer whose bytes do not decode says so, and keeps saying so when memory
// runs out as well: even with memory the fill could not read the layer.
TEST(CanvasUnstoredEditTest, ABucketClickOnALayerThatCannotBeReadSaysSoWhateverTheMemory)
{
    for (const bool memoryRunsOut : {false, true}) {
        SCOPED_TRACE(memoryRunsOut ? "memory runs out" : "with memory");
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        const PngData damaged(QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
        f.edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = damaged; });
        // Found not to decode, as the canvas draws it.
        EXPECT_FALSE(f.store->pixels().decode(damaged));
        f.show();
        f.store->setSelectedTool(PaintTool::paintBucket);
        const PaintProject before = f.project();
        const QStringList titles = f.titles();
        {
            std::optional<MemoryShortage::Simulation> shortage;
            if (memoryRunsOut)
                shortage.emplace();
            f.drag({f.point(8, 8), f.point(8, 8)});
        }
        EXPECT_EQ(f.store->statusMessage().toStdString(), "Paint Bucket failed: the layer's pixels could not be read");
        EXPECT_EQ(f.project().layers, before.layers);
        EXPECT_EQ(f.titles(), titles);
        EXPECT_FALSE(f.view->isDrawing());
    }
}
