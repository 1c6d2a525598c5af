#include "views/canvas/tools/CanvasSelectionTestSupport.h"

#include "views/canvas/SelectionHandle.h"
#include "views/canvas/SelectionMaskOutlineCache.h"
#include "views/canvas/SelectionOverlay.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Segment = SelectionMaskOutlineSegment;

// A mask whose listed pixels have the alpha, the rest transparent.
QImage mask(int w, int h, std::initializer_list<QPoint> opaque, int alpha = 255)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const QPoint& p : opaque)
        image.setPixel(p, qRgba(255, 255, 255, alpha));
    return image;
}

QImage filled(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// A w × h mask holding an antialiased white ellipse in the rectangle.
QImage ellipseMask(int w, int h, const QRectF& ellipse)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(ellipse);
    return image;
}

}

TEST(SelectionMaskOutlineTest, TracesTheExactPixelBoundaryInRunOrder)
{
    const SelectionMaskOutlinePlan single = SelectionMaskOutlineCache::buildOutline(mask(1, 1, {{0, 0}}));
    EXPECT_EQ(single.width, 1);
    EXPECT_EQ(single.segments,
              (std::vector<Segment>{{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 1, 1}}));

    const SelectionMaskOutlinePlan block = SelectionMaskOutlineCache::buildOutline(filled(3, 2));
    EXPECT_EQ(block.segments,
              (std::vector<Segment>{{0, 0, 3, 0}, {0, 2, 3, 2}, {0, 0, 0, 2}, {3, 0, 3, 2}}));

    // A ring: the hole gets a boundary of its own.
    QImage ring = filled(3, 3);
    ring.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const SelectionMaskOutlinePlan r = SelectionMaskOutlineCache::buildOutline(ring);
    EXPECT_EQ(r.segments.size(), 8u);
    for (const Segment inner : {Segment{1, 1, 2, 1}, Segment{1, 2, 2, 2}, Segment{1, 1, 1, 2}, Segment{2, 1, 2, 2}})
        EXPECT_NE(std::find(r.segments.begin(), r.segments.end(), inner), r.segments.end());

    // Alpha 25 of 255 is not selected; 26 is.
    EXPECT_TRUE(SelectionMaskOutlineCache::buildOutline(mask(2, 2, {{0, 0}}, 25)).segments.empty());
    EXPECT_EQ(SelectionMaskOutlineCache::buildOutline(mask(2, 2, {{0, 0}}, 26)).segments.size(), 4u);

    // Bytes that are no PNG give an empty plan.
    const SelectionMaskOutlinePlan broken = SelectionMaskOutlineCache::buildOutline(PngData(QByteArray("no png")));
    EXPECT_EQ(broken.width, 0);
    EXPECT_TRUE(broken.segments.empty());
}

TEST(SelectionMaskOutlineTest, RunsJoinIntoClosedLoopsThatUseEachRunOnce)
{
    // A ring has two loops; a diagonal pair of pixels meets in one corner where four runs end,
    // and each pixel keeps a loop of its own.
    QImage ring = filled(3, 3);
    ring.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const QImage ellipse = ellipseMask(23, 15, QRectF(0.5, 0.5, 22, 14));
    const struct {
        const char* name;
        QImage mask;
        size_t loops;
    } cases[] = {
        {"single pixel", mask(1, 1, {{0, 0}}), 1},
        {"ring", ring, 2},
        {"diagonal pair", mask(2, 2, {{0, 0}, {1, 1}}), 2},
        {"ellipse", ellipse, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionMaskOutlinePlan plan = SelectionMaskOutlineCache::buildOutline(c.mask);
        ASSERT_EQ(plan.loops.size(), c.loops);
        size_t edges = 0;
        for (const std::vector<QPoint>& loop : plan.loops) {
            ASSERT_GE(loop.size(), 5u);
            EXPECT_EQ(loop.front(), loop.back());
            for (size_t i = 1; i < loop.size(); ++i) {
                const Segment forward{loop[i - 1].x(), loop[i - 1].y(), loop[i].x(), loop[i].y()};
                const Segment backward{loop[i].x(), loop[i].y(), loop[i - 1].x(), loop[i - 1].y()};
                EXPECT_TRUE(std::find(plan.segments.begin(), plan.segments.end(), forward) != plan.segments.end()
                            || std::find(plan.segments.begin(), plan.segments.end(), backward)
                                != plan.segments.end());
            }
            edges += loop.size() - 1;
        }
        EXPECT_EQ(edges, plan.segments.size());
    }
}

TEST(SelectionMaskOutlineTest, TheCacheTracesEachMaskOnceAndDropsTheOldestInserted)
{
    SelectionMaskOutlineCache& cache = SelectionMaskOutlineCache::shared();
    std::vector<PngData> masks;
    for (int i = 0; i < SelectionMaskOutlineCache::maximumOutlineCount + 1; ++i)
        masks.push_back(*PngCodec::encode(mask(40 + i, 7, {{i % 7, 3}})));

    const int traced = cache.tracedCount();
    cache.outline(masks[0]);
    cache.outline(masks[0]);
    EXPECT_EQ(cache.tracedCount(), traced + 1);
    for (int i = 1; i < SelectionMaskOutlineCache::maximumOutlineCount; ++i)
        cache.outline(masks[size_t(i)]);
    cache.outline(masks[0]); // a hit does not make it any younger
    EXPECT_TRUE(cache.contains(masks[0]));
    cache.outline(masks.back());
    EXPECT_FALSE(cache.contains(masks[0]));
    EXPECT_TRUE(cache.contains(masks[1]));
    EXPECT_LE(cache.count(), SelectionMaskOutlineCache::maximumOutlineCount);
}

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
    EXPECT_EQ(SelectionOverlay::rectOutlineSegments(QRectF(10, 10, 50, 50), visible).size(), 4u);
    // Only the left edge (x = 240) comes within 48 + 5.4 points of the visible area.
    const std::vector<QLineF> partial = SelectionOverlay::rectOutlineSegments(QRectF(240, 10, 400, 50), visible);
    ASSERT_EQ(partial.size(), 3u); // top and bottom reach into it too
    EXPECT_EQ(partial[2], QLineF(240, 60, 240, 10));
    EXPECT_TRUE(SelectionOverlay::rectOutlineSegments(QRectF(300, 300, 50, 50), visible).empty());

    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    SelectionOverlay::paint(painter, PixelSelection{20, 20, 40, 40, std::nullopt}, 1, QRectF(400, 400, 10, 10), 0,
                            Qt::blue);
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
    std::vector<int> painted;
    for (int frame = 0; frame < 8; ++frame) {
        QImage image(120, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        SelectionOverlay::paint(painter, selection, 1, visible, frame * 3.0, Qt::blue);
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
    const QRegion region = SelectionOverlay::animatedRegion(selection, 2, QRectF(0, 0, 1000, 1000));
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
