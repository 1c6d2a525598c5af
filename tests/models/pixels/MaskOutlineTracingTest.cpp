/*
 * Checks the outline that buildOutline traces around the selected pixels of a mask, in its two
 * forms: straight runs and closed loops. The first test pins the exact runs of small masks and the
 * alpha threshold. The second walks the loops of each mask and matches every step against the runs
 * of the same plan, so it needs no expected coordinates.
 */
#include "models/pixels/MaskOutlineTracing.h"

#include "models/pixels/MaskOutlineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace MaskOutlineTestSupport;

namespace {

using Segment = SelectionMaskOutlineSegment;

}

TEST(SelectionMaskOutlineTest, TracesTheExactPixelBoundaryInRunOrder)
{
    const SelectionMaskOutlinePlan single = MaskOutlineTracing::buildOutline(mask(1, 1, {{0, 0}}));
    EXPECT_EQ(single.width, 1);
    // Coordinates are pixel corners, not pixel centres, so one pixel spans 0 to 1. The vector
    // comparison also fixes the order: horizontal runs from the top down, then vertical ones from
    // the left.
    EXPECT_EQ(single.segments,
              (std::vector<Segment>{{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 1, 1}}));

    const SelectionMaskOutlinePlan block = MaskOutlineTracing::buildOutline(filled(3, 2));
    // Edges in line merge: the top is one run from 0 to 3, not three of length 1.
    EXPECT_EQ(block.segments,
              (std::vector<Segment>{{0, 0, 3, 0}, {0, 2, 3, 2}, {0, 0, 0, 2}, {3, 0, 3, 2}}));

    // A ring: the hole gets a boundary of its own.
    QImage ring = filled(3, 3);
    ring.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const SelectionMaskOutlinePlan r = MaskOutlineTracing::buildOutline(ring);
    EXPECT_EQ(r.segments.size(), 8u);
    for (const Segment inner : {Segment{1, 1, 2, 1}, Segment{1, 2, 2, 2}, Segment{1, 1, 1, 2}, Segment{2, 1, 2, 2}})
        EXPECT_NE(std::find(r.segments.begin(), r.segments.end(), inner), r.segments.end());

    // Alpha 25 of 255 is not selected; 26 is.
    EXPECT_TRUE(MaskOutlineTracing::buildOutline(mask(2, 2, {{0, 0}}, 25)).segments.empty());
    EXPECT_EQ(MaskOutlineTracing::buildOutline(mask(2, 2, {{0, 0}}, 26)).segments.size(), 4u);

    // A null image gives an empty outline.
    EXPECT_TRUE(MaskOutlineTracing::buildOutline(QImage()).segments.empty());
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
        const SelectionMaskOutlinePlan plan = MaskOutlineTracing::buildOutline(c.mask);
        ASSERT_EQ(plan.loops.size(), c.loops);
        size_t edges = 0;
        for (const std::vector<QPoint>& loop : plan.loops) {
            // The smallest loop is a rectangle: four corners plus the first repeated. Stopping
            // here also keeps front() and back() off an empty loop.
            ASSERT_GE(loop.size(), 5u);
            EXPECT_EQ(loop.front(), loop.back());
            for (size_t i = 1; i < loop.size(); ++i) {
                // A loop may walk a run against its stored direction, so either one matches.
                const Segment forward{loop[i - 1].x(), loop[i - 1].y(), loop[i].x(), loop[i].y()};
                const Segment backward{loop[i].x(), loop[i].y(), loop[i - 1].x(), loop[i - 1].y()};
                EXPECT_TRUE(std::find(plan.segments.begin(), plan.segments.end(), forward) != plan.segments.end()
                            || std::find(plan.segments.begin(), plan.segments.end(), backward)
                                != plan.segments.end());
            }
            edges += loop.size() - 1;
        }
        // For the ring, two loops of five points give 4 + 4 = 8 steps for 8 runs.
        EXPECT_EQ(edges, plan.segments.size());
    }
}
