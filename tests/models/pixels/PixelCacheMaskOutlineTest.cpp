#include "models/pixels/MaskOutlineTestSupport.h"
#include "models/pixels/PixelCache.h"

#include "models/png/PngCodec.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace MaskOutlineTestSupport;

namespace {

// A mask of one opaque pixel at the column given, so each mask of a run has its own outline.
PngData markedMask(int column) { return *PngCodec::encode(mask(64, 4, {{column % 64, 1}})); }

bool sameOutline(const SelectionMaskOutlinePlan& a, const SelectionMaskOutlinePlan& b)
{
    return a.width == b.width && a.height == b.height && a.segments == b.segments && a.loops == b.loops;
}

}

// Each mask value is traced once; of the masks no longer asked for, the least recently used go
// first.
TEST(PixelCacheMaskOutline, EachMaskIsTracedOnceAndTheLeastRecentlyUsedGoFirst)
{
    PixelCache pixels;
    std::vector<PngData> masks;
    for (int i = 0; i <= PixelCache::keptMaskOutlines; ++i)
        masks.push_back(markedMask(i));

    const auto first = pixels.maskOutline(masks[0]);
    EXPECT_EQ(pixels.maskOutline(PngData(masks[0])), first) << "a copy of the value is the same mask";
    EXPECT_EQ(pixels.maskOutlineTraceCount(), 1);
    for (int i = 1; i < PixelCache::keptMaskOutlines; ++i)
        pixels.maskOutline(masks[size_t(i)]);
    pixels.maskOutline(masks[0]); // asked for again: the most recently used
    pixels.maskOutline(masks.back());
    EXPECT_EQ(pixels.maskOutlineCount(), PixelCache::keptMaskOutlines);
    EXPECT_EQ(pixels.maskOutlineTraceCount(), PixelCache::keptMaskOutlines + 1);
    EXPECT_EQ(pixels.maskOutline(masks[0]), first);
    EXPECT_EQ(pixels.maskOutlineTraceCount(), PixelCache::keptMaskOutlines + 1);
    pixels.maskOutline(masks[1]);
    EXPECT_EQ(pixels.maskOutlineTraceCount(), PixelCache::keptMaskOutlines + 2) << "the oldest went";

    // Bytes that are no PNG trace as an empty plan, once.
    const PngData broken(QByteArray("no png"));
    EXPECT_EQ(pixels.maskOutline(broken)->width, 0);
    EXPECT_TRUE(pixels.maskOutline(broken)->segments.empty());
    EXPECT_EQ(pixels.maskOutlineTraceCount(), PixelCache::keptMaskOutlines + 3);
}

// Outlines are kept by the mask value's identity, never by its bytes: a value with the same bytes
// is another mask, and a mask made after another was dropped, often in the very memory it held,
// shows its own outline, never the dropped one's.
TEST(PixelCacheMaskOutline, EveryMaskShowsItsOwnOutline)
{
    PixelCache pixels;
    const PngData kept = markedMask(5);
    const PngData sameBytes(QByteArray(kept.bytes().constData(), kept.size()));
    ASSERT_FALSE(sameBytes.sharesBufferWith(kept));
    const auto a = pixels.maskOutline(kept);
    const auto b = pixels.maskOutline(sameBytes);
    EXPECT_NE(a, b) << "another value, traced for itself";
    EXPECT_TRUE(sameOutline(*a, *b));

    std::set<const void*> identities;
    for (int i = 0; i < 64; ++i) {
        const PngData mask = markedMask(i);
        identities.insert(mask.bufferIdentity());
        const std::optional<QImage> image = PngCodec::decode(mask);
        ASSERT_TRUE(image);
        EXPECT_TRUE(sameOutline(*pixels.maskOutline(mask), MaskOutlineTracing::buildOutline(*image))) << i;
    }
    // Dropped masks' outlines lapse with them.
    EXPECT_LE(pixels.maskOutlineCount(), 3);
    RecordProperty("distinctMaskAddresses", int(identities.size()));
}
