#include "views/canvas/tools/CanvasSelectionTestSupport.h"

#include "views/canvas/CanvasShownRender.h"

#include "models/pixels/MaskOutlineTestSupport.h"
#include "models/pixels/PixelCache.h"
#include "views/canvas/SelectionHandle.h"
#include "views/canvas/SelectionOverlay.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using MaskOutlineTestSupport::ellipseMask;

TEST(SelectionOverlayTest, TheAntsMarchOnePeriodEveryOneAndAQuarterSeconds)
{
    const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_DOUBLE_EQ(SelectionDottedLine::phase(reference), 0);
    EXPECT_DOUBLE_EQ(SelectionDottedLine::phase(reference + 1250 * 1000), 0);
    EXPECT_DOUBLE_EQ(SelectionDottedLine::phase(reference + 625), 12);
    const double late = SelectionDottedLine::phase(reference + 1249);
    EXPECT_GT(late, 23.9);
    EXPECT_LT(late, 24);
    EXPECT_DOUBLE_EQ(SelectionDottedLine::phase(reference - 625), 12);
}

TEST(SelectionOverlayTest, EdgesFarOutsideTheVisibleAreaAreLeftOutButHandlesAreDrawn)
{
    const QRectF visible(0, 0, 200, 200);
    EXPECT_EQ(SelectionOverlay::selectionRectOutline(QRectF(10, 10, 50, 50), visible).size(), 4u);
    // Only the left edge (x = 240) comes within 48 + 5.4 points of the visible area.
    const std::vector<QLineF> partial = SelectionOverlay::selectionRectOutline(QRectF(240, 10, 400, 50), visible);
    ASSERT_EQ(partial.size(), 3u); // top and bottom reach into it too
    EXPECT_EQ(partial[2], QLineF(240, 60, 240, 10));
    EXPECT_TRUE(SelectionOverlay::selectionRectOutline(QRectF(300, 300, 50, 50), visible).empty());

    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    PixelCache pixels;
    SelectionOverlay::paint(painter, PixelSelection{20, 20, 40, 40, std::nullopt}, pixels, 1, QRectF(400, 400, 10, 10),
                            0, Qt::blue);
    painter.end();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white)); // handle centre
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::white)); // the top handle
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::black)); // no dashes between them
}

TEST(SelectionOverlayTest, TheAntsStayVisibleOnAShapedOutlineInEveryFrame)
{
    // A small ellipse is traced as many one- and two-pixel runs. Dashed run by run, each run
    // started the pattern afresh and in some phases every run fell in a gap.
    const QImage ellipse = ellipseMask(40, 30, QRectF(0, 0, 40, 30));
    const PixelSelection selection{10, 10, 40, 30, *PngCodec::encode(ellipse)};
    const QRectF visible(0, 0, 120, 100);
    PixelCache pixels;
    std::vector<int> painted;
    for (int frame = 0; frame < 8; ++frame) {
        QImage image(120, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        SelectionOverlay::paint(painter, selection, pixels, 1, visible, frame * 3.0, Qt::blue);
        painter.end();
        // Count the outline's pixels away from the eight handles.
        const QRectF rect = SelectionOverlay::screenRect(selection, 1);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                bool nearHandle = false;
                for (SelectionHandle handle : allSelectionHandles)
                    nearHandle = nearHandle || QLineF(selectionHandlePoint(handle, rect), QPointF(x, y)).length() < 9;
                if (!nearHandle && image.pixelColor(x, y) != QColor(Qt::black))
                    count += 1;
            }
        painted.push_back(count);
    }
    const int most = *std::max_element(painted.begin(), painted.end());
    ASSERT_GT(most, 40);
    for (size_t frame = 0; frame < painted.size(); ++frame)
        EXPECT_GT(painted[frame], most / 3) << "frame " << frame;
}

TEST(SelectionOverlayTest, TheAnimatedRegionIsTheOutlineNotTheInside)
{
    const PixelSelection selection{10, 10, 100, 60, std::nullopt};
    PixelCache pixels;
    const QRegion region = SelectionOverlay::animatedRegion(selection, pixels, 2, QRectF(0, 0, 1000, 1000));
    EXPECT_TRUE(region.contains(QPoint(120, 20)));  // on the top edge
    EXPECT_TRUE(region.contains(QPoint(220, 100))); // on the right edge
    EXPECT_FALSE(region.contains(QPoint(120, 80))); // inside
    EXPECT_FALSE(region.contains(QPoint(5, 5)));    // outside
}

TEST(SelectionHandleTest, HandlesSitOnCornersAndEdgeMidpoints)
{
    const QRectF r(10, 20, 30, 40);
    const std::pair<SelectionHandle, QPointF> cases[] = {
        {SelectionHandle::topLeft, {10, 20}},  {SelectionHandle::top, {25, 20}},
        {SelectionHandle::topRight, {40, 20}}, {SelectionHandle::right, {40, 40}},
        {SelectionHandle::bottomRight, {40, 60}}, {SelectionHandle::bottom, {25, 60}},
        {SelectionHandle::bottomLeft, {10, 60}}, {SelectionHandle::left, {10, 40}},
    };
    for (const auto& [handle, point] : cases)
        EXPECT_EQ(selectionHandlePoint(handle, r), point) << selectionHandleID(handle).toStdString();
    EXPECT_EQ(selectionHandleID(SelectionHandle::bottomLeft), "bottomLeft");
}

TEST(SelectionHandleTest, ResizedRectNeverFlipsAndKeepsProportionsOnRequest)
{
    const QRectF r(10, 10, 20, 10);
    struct Case {
        SelectionHandle handle;
        QSizeF translation;
        bool keeps;
        QRectF expected;
    };
    const Case cases[] = {
        {SelectionHandle::left, {100, 0}, false, {29, 10, 1, 10}},
        {SelectionHandle::top, {0, 50}, false, {10, 19, 20, 1}},
        {SelectionHandle::bottomRight, {5, 7}, false, {10, 10, 25, 17}},
        // The larger change leads; the opposite corner stays.
        {SelectionHandle::bottomRight, {10, 2}, true, {10, 10, 30, 15}},
        {SelectionHandle::topLeft, {2, -10}, true, {-10, 0, 40, 20}},
        {SelectionHandle::top, {0, -10}, true, {0, 0, 40, 20}},
        {SelectionHandle::right, {-18, 0}, true, {10, 14.5, 2, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizedRect(r, c.handle, c.translation, c.keeps), c.expected)
            << selectionHandleID(c.handle).toStdString();
}

TEST(CanvasSelectionOverlayTest, TheAntsRunOnlyWhileASelectionIsOnScreen)
{
    SelectionCanvas f(120, 90, QSize(500, 400), 2);
    f.show();
    EXPECT_FALSE(f.view->isSelectionAnimationRunning());
    EXPECT_TRUE(f.view->selectionOverlayDirtyRegion().isEmpty());

    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.drag({f.point(10, 10), f.point(110, 80)});
    EXPECT_TRUE(f.view->isSelectionAnimationRunning());
    const QRegion dirty = f.view->selectionOverlayDirtyRegion();
    EXPECT_TRUE(dirty.contains(f.point(50, 10).toPoint()));
    EXPECT_TRUE(dirty.contains(f.point(110, 50).toPoint()));
    EXPECT_FALSE(dirty.contains(f.point(50, 40).toPoint())); // the inside is not repainted
    int area = 0;
    for (const QRect& r : dirty)
        area += r.width() * r.height();
    EXPECT_LT(area, 200 * 140 / 2); // strips along the edges, well under the selection's area

    f.view->hide();
    EXPECT_FALSE(f.view->isSelectionAnimationRunning());
    f.view->show();
    QApplication::processEvents();
    EXPECT_TRUE(f.view->isSelectionAnimationRunning());

    f.store->dropSelection();
    EXPECT_FALSE(f.view->isSelectionAnimationRunning());
}

TEST(CanvasSelectionOverlayTest, GrabShowsTheOutlineAndHandles)
{
    SelectionCanvas f(120, 90, QSize(500, 400), 2);
    f.paintLayer({{QRect(30, 20, 50, 40), QColor(40, 160, 90)}});
    f.show();
    f.store->setSelectedTool(PaintTool::ellipseSelect);
    f.drag({f.point(20, 15), f.point(90, 70)});
    const QImage shot = f.view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The handle at the top-left corner of the ellipse's rectangle is white.
    EXPECT_EQ(shot.pixelColor(f.point(20, 15).toPoint()), QColor(Qt::white));
    // Dashes in the accent colour run along the ellipse (edges blend, so count what is close).
    const QColor accent = f.view->palette().color(QPalette::Highlight);
    auto nearAccent = [&](QColor c) {
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
            + std::abs(c.blue() - accent.blue()) < 60;
    };
    int accentPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            accentPixels += nearAccent(shot.pixelColor(x, y)) ? 1 : 0;
    EXPECT_GT(accentPixels, 30);
    // The inside shows the layer.
    EXPECT_EQ(shot.pixelColor(f.point(55, 40).toPoint()), QColor(40, 160, 90));
}

// The canvas repaints only the overlay when its own tools change the selection: where the outline
// and handles were and where they are. Outside what the overlay draws now, the canvas shows the
// project at every step, with nothing of an earlier outline left behind.
TEST(CanvasSelectionOverlayTest, ASelectionChangedOnTheCanvasLeavesNoOutlineBehind)
{
    struct Case {
        const char* name;
        std::optional<QRectF> selection; // the selection before the drag
        PaintTool tool;
        std::vector<QPointF> drag;       // canvas pixels
    };
    const Case cases[] = {
        {"a rectangle drawn in steps", std::nullopt, PaintTool::rectangleSelect,
         {{10, 10}, {40, 30}, {80, 60}, {60, 45}, {100, 70}}},
        {"an ellipse drawn in steps", std::nullopt, PaintTool::ellipseSelect,
         {{10, 10}, {40, 30}, {80, 60}, {60, 45}, {100, 70}}},
        {"a rectangle drawn over another", QRectF(20, 20, 40, 30), PaintTool::rectangleSelect,
         {{50, 40}, {70, 55}, {30, 25}, {90, 60}}},
        {"the outline moved in steps", QRectF(20, 20, 40, 30), PaintTool::moveSelection,
         {{40, 35}, {50, 40}, {70, 55}, {30, 25}, {90, 60}}},
        {"the outline resized from a corner", QRectF(20, 20, 40, 30), PaintTool::moveSelection,
         {{60, 50}, {80, 70}, {40, 30}, {100, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionCanvas f(120, 90, QSize(500, 400), 2);
        f.paintLayer({{QRect(30, 20, 50, 40), QColor(40, 160, 90)}});
        if (c.selection)
            f.setSelection(PixelSelection{c.selection->x(), c.selection->y(), c.selection->width(),
                                          c.selection->height(), std::nullopt});
        f.store->setSelectedTool(c.tool);
        f.show();
        f.press(f.point(c.drag.front().x(), c.drag.front().y()));
        for (size_t i = 1; i < c.drag.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            f.move(f.point(c.drag[i].x(), c.drag[i].y()));
            QApplication::processEvents();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*f.store, *f.view, f.view->selectionOverlayDirtyRegion(true)));
        }
        f.release(f.point(c.drag.back().x(), c.drag.back().y()));
    }
}

namespace {

// An antialiased drawing on dark grey, `scale` device pixels to the point.
QImage drawnAt(QSize size, double scale, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    return image;
}

// The marching ants as a dashed pen strokes them, the look they are made to have.
QImage antsByPen(const QPainterPath& path, double phase, QSize size, double scale)
{
    return drawnAt(size, scale, [&](QPainter& painter) {
        const std::pair<QColor, double> strokes[] = {{QColor::fromRgbF(1, 1, 1, 0.9), SelectionDottedLine::outerWidth},
                                                     {QColor(Qt::blue), SelectionDottedLine::innerWidth}};
        for (const auto& [color, width] : strokes) {
            QPen pen(color);
            pen.setWidthF(width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(10);
            pen.setDashPattern({SelectionDottedLine::dashLength / width, SelectionDottedLine::gapLength / width});
            pen.setDashOffset(std::fmod(24 - phase, 24) / width);
            painter.strokePath(path, pen);
        }
    });
}

QImage antsDrawn(const QPainterPath& path, double phase, QSize size, double scale)
{
    return drawnAt(size, scale,
                   [&](QPainter& painter) { SelectionDottedLine::drawPath(painter, path, phase, Qt::blue); });
}

}

// The ants of rectangles and traced masks are filled dash by dash rather than stroked: they look
// as the dashed pen draws them, at fractional places, in every phase, at 1× and 2×. Antialiasing
// differs by a few levels. Near a corner they may differ more: where a dash turns a corner, the
// filled one covers the mitred corner whole, and the pen's leaves part of it out when the dash
// ends just past the corner.
TEST(SelectionOverlayTest, TheAntsLookAsTheDashedPenDrawsThem)
{
    PixelCache pixels;
    const QImage ellipse = ellipseMask(40, 30, QRectF(0, 0, 40, 30));
    std::vector<std::pair<const char*, QPainterPath>> cases;
    for (int k = 0; k < 4; ++k) {
        const PixelSelection rect{20.3 + k * 3.37, 16.7 + k * 1.21, 140.4 + k * 7.1, 90.2 - k * 5.3, std::nullopt};
        cases.emplace_back("rectangle", SelectionOverlay::outlinePath(rect, pixels, 1, QRectF(0, 0, 400, 300)));
    }
    const PixelSelection shaped{10.5, 12.25, 120, 90, *PngCodec::encode(ellipse)};
    cases.emplace_back("traced ellipse", SelectionOverlay::outlinePath(shaped, pixels, 1, QRectF(0, 0, 400, 300)));
    QPainterPath open;
    open.moveTo(30.5, 20.25);
    open.lineTo(130.5, 20.25);
    open.lineTo(130.5, 90.75);
    open.lineTo(60.2, 90.75);
    cases.emplace_back("open polyline", open);

    for (const auto& [name, path] : cases)
        for (const double scale : {1.0, 2.0})
            for (int step = 0; step < 12; ++step) {
                const double phase = step * 2.03;
                SCOPED_TRACE(testing::Message() << name << " at " << scale << "x, phase " << phase);
                const QSize size(int(180 * scale), int(130 * scale));
                const QImage pen = antsByPen(path, phase, size, scale);
                const QImage drawn = antsDrawn(path, phase, size, scale);
                const double reach = SelectionDottedLine::outerWidth * scale;
                // Clang before 16 cannot capture a structured binding: the path is captured under a
                // name of its own.
                const auto nearCorner = [&, &outline = path](int x, int y) {
                    for (int i = 0; i < outline.elementCount(); ++i) {
                        const QPointF corner = QPointF(outline.elementAt(i).x, outline.elementAt(i).y) * scale;
                        if (std::abs(x + 0.5 - corner.x()) < reach && std::abs(y + 0.5 - corner.y()) < reach)
                            return true;
                    }
                    return false;
                };
                int painted = 0;
                int unlikeAlongSides = 0;
                int unlikeAtCorners = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        const QRgb a = pen.pixel(x, y);
                        const QRgb b = drawn.pixel(x, y);
                        painted += a != QColor(Qt::darkGray).rgb();
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b))});
                        if (d > 12)
                            ++(nearCorner(x, y) ? unlikeAtCorners : unlikeAlongSides);
                    }
                ASSERT_GT(painted, 100);
                EXPECT_EQ(unlikeAlongSides, 0);
                EXPECT_LE(unlikeAtCorners, path.elementCount() * reach * reach / 2);
            }
}

// A dash that turns a corner covers the mitred corner, and in a closed outline the dash that
// runs into the start and the one that leaves it are one shape: where they overlap, the white
// is laid once.
TEST(SelectionOverlayTest, ADashTurningACornerIsMitredAndOneShape)
{
    PixelCache pixels;
    // Corners at (20, 20), (120, 20), (120, 80), (20, 80), at 2× on the screen.
    const QPainterPath path =
        SelectionOverlay::outlinePath(PixelSelection{20, 20, 100, 60, std::nullopt}, pixels, 1, QRectF(0, 0, 400, 300));
    const QColor once = QColor::fromRgbF(0.9 + 0.1 * QColor(Qt::darkGray).redF(), 0.9 + 0.1 * QColor(Qt::darkGray).greenF(),
                                         0.9 + 0.1 * QColor(Qt::darkGray).blueF());
    const auto near = [](QColor a, QColor b) { return std::abs(a.red() - b.red()) <= 2 && std::abs(a.blue() - b.blue()) <= 2; };

    // The pattern starts 2 points into a dash: the top side's last dash runs from 94 to 108
    // points along, 8 of them past the top-right corner. The corner's outer square is white.
    const QImage turned = antsDrawn(path, 22, QSize(300, 200), 2);
    EXPECT_TRUE(near(turned.pixelColor(243, 36), once)) << "the mitred corner, outside both sides";
    // With the pattern starting at a dash, the last dash of the left side runs into the start:
    // the white outside the accent, inside the corner, is laid once.
    const QImage closing = antsDrawn(path, 0, QSize(300, 200), 2);
    EXPECT_TRUE(near(closing.pixelColor(43, 43), once)) << closing.pixelColor(43, 43).name().toStdString();
}
