#include "views/canvas/tools/CanvasToolTestSupport.h"

#include "views/canvas/DraftFrameOverlay.h"
#include "views/widgets/HoverTooltip.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasToolTest;

namespace {

// SABLECREST_SCREENSHOT_DIR keeps the grabs for a look; nothing is written without it.
void keep(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("SABLECREST_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

int pixelsNear(const QImage& image, const QRect& area, QColor colour, int tolerance = 40)
{
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < tolerance;
        }
    }
    return count;
}

}

TEST(CanvasDraftOverlayTest, ShapeDraftShowsItsShapeFrameAndHandlesOnTheCanvas)
{
    CanvasFixture f(120, 80, QSize(560, 400), 3);
    f.show();
    f.store->setSelectedTool(PaintTool::shapes);
    f.store->setSelectedShape(CanvasShape::ellipse);
    f.store->setShapeDrawingMode(ShapeDrawingMode::fillAndOutline);
    f.store->setShapeOutlineWidth(3);
    f.store->setPrimaryColor(ColorValue{0.1, 0.2, 0.8, 1});
    f.store->setSecondaryColor(ColorValue{1, 0.8, 0.1, 1});
    drag(f, {20, 15}, {90, 60});
    ASSERT_TRUE(f.view->activeShapeDraft());
    QApplication::processEvents();
    const QImage grab = f.view->grab().toImage();
    keep(grab, "shape-draft.png");

    // The fill shows in the middle of the draft although the layer is still untouched.
    const QPoint centre = f.at(55, 37.5);
    EXPECT_GT(pixelsNear(grab, QRect(centre - QPoint(10, 10), QSize(20, 20)), QColor(255, 204, 26)), 300);
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
    // Each handle is a white square centred on its point of the frame.
    for (SelectionHandle h : allSelectionHandles) {
        const QPointF p = selectionHandlePoint(h, QRectF(f.at(20, 15), f.at(90, 60)));
        EXPECT_GT(pixelsNear(grab, QRect(p.toPoint() - QPoint(2, 2), QSize(5, 5)), Qt::white, 10), 10)
            << selectionHandleID(h).toStdString();
    }
}

TEST(CanvasDraftOverlayTest, TextDraftShowsThePreviewUnderTheEditor)
{
    CanvasFixture f(160, 90, QSize(560, 400), 2);
    f.show();
    QApplication::setActiveWindow(f.view.get());
    f.store->setSelectedTool(PaintTool::text);
    f.store->setTextFontSize(18);
    f.store->setTextBold(true);
    f.store->setPrimaryColor(ColorValue{0.8, 0.1, 0.1, 1});
    click(f, {10, 10});
    ASSERT_TRUE(f.view->activeTextDraft());
    QTest::keyClicks(f.view->draftOverlays().textEditor, "Hello canvas");
    QApplication::processEvents();
    const QImage grab = f.view->grab().toImage();
    keep(grab, "text-draft.png");

    // The red text of the preview shows on screen; the editor's own glyphs stay invisible.
    const QRect box(f.at(10, 10), f.at(170, 70));
    EXPECT_GT(pixelsNear(grab, box, QColor(204, 26, 26), 60), 100);
    EXPECT_EQ(pixelsNear(grab, box, Qt::black, 30), 0);
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);

    // Centred, on two lines, with a selection: the highlight lies over the preview's words.
    f.store->setTextAlignment(CanvasTextAlignment::center);
    QTest::keyClick(f.view->draftOverlays().textEditor, Qt::Key_Return);
    QTest::keyClicks(f.view->draftOverlays().textEditor, "two");
    QTest::keyClick(f.view->draftOverlays().textEditor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(f.view->draftOverlays().textEditor, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::processEvents();
    const QImage centred = f.view->grab().toImage();
    keep(centred, "text-draft-centred.png");
    EXPECT_GT(pixelsNear(centred, box, QColor(204, 26, 26), 60), 100);
}

TEST(CanvasDraftOverlayTest, HandlesCarryTheirHoverTooltipsBelowThem)
{
    CanvasFixture f(120, 80, QSize(560, 400), 2);
    f.show();
    struct Expected {
        const char* handle;
        const char* title;
        const char* description;
    };
    const Expected expected[] = {
        {"shapeHandle.bottomRight", "Resize Shape",
         "Drag this handle to resize the active shape. Hold Shift to preserve its proportions."},
        {"textMoveHandle", "Move Text Area", "Drags the text area without changing its size."},
        {"textRightHandle", "Resize Text Area", "Drags the right edge to change the text area width."},
        {"textBottomHandle", "Resize Text Area", "Drags the bottom edge to change the text area height."},
        {"textCornerHandle", "Resize Text Area", "Drags the corner to change the text area width and height."},
    };
    for (const Expected& e : expected) {
        auto* handle = f.view->findChild<DraftHandle*>(QString::fromLatin1(e.handle));
        ASSERT_TRUE(handle) << e.handle;
        const HoverTooltip* tooltip = HoverTooltip::of(handle);
        ASSERT_TRUE(tooltip) << e.handle;
        EXPECT_EQ(tooltip->title(), QString::fromLatin1(e.title));
        EXPECT_EQ(tooltip->description(), QString::fromLatin1(e.description));
        EXPECT_EQ(tooltip->placement(), HoverTooltipPlacement::below);
    }
}
