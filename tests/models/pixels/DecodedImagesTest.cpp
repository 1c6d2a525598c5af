#include "models/pixels/DecodedImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DecodedImages::Budget fixed(qint64 bytes)
{
    return [bytes](qint64) { return bytes; };
}

QImage filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

}

TEST(DecodedImages, EvictsLeastRecentlyUsedWithinBudget)
{
    // Each image is 10 × 10 × 4 = 400 bytes; the budget holds two.
    DecodedImages cache(fixed(900));
    const PngData a(QByteArray("a")), b(QByteArray("b")), c(QByteArray("c"));
    cache.insert(a, filled(10, 10, 0xffff0000));
    cache.insert(b, filled(10, 10, 0xff00ff00));
    ASSERT_TRUE(cache.find(a).has_value()); // a is now the most recent
    cache.insert(c, filled(10, 10, 0xff0000ff));
    EXPECT_TRUE(cache.find(a).has_value());
    EXPECT_FALSE(cache.find(b).has_value());
    EXPECT_TRUE(cache.find(c).has_value());
    EXPECT_EQ(cache.cachedBytes(), 800);
    EXPECT_EQ(cache.count(), 2);

    // Too large for the whole budget: not kept, and nothing else is pushed out for it.
    cache.insert(PngData(QByteArray("d")), filled(20, 20, 0xffffffff));
    EXPECT_EQ(cache.count(), 2);

    // Replacing an entry's image keeps the count right.
    cache.insert(a, filled(5, 5, 0xff000000));
    EXPECT_EQ(cache.cachedBytes(), 500);
    EXPECT_EQ(cache.find(a)->size(), QSize(5, 5));

    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.cachedBytes(), 0);
    EXPECT_FALSE(cache.find(a).has_value());
}

// Old snapshots do not hold decoded images: the PNG an edit started from keeps its image only
// while it is the latest one superseded, unless it is looked up again (still shown).
TEST(DecodedImages, KeepsOnlyTheLatestSupersededImageUnlessItIsShownAgain)
{
    DecodedImages cache(fixed(1 << 20));
    const PngData first(QByteArray("1")), second(QByteArray("2")), third(QByteArray("3")), fourth(QByteArray("4"));
    cache.insert(first, filled(10, 10, 0xff000001));
    cache.insert(second, filled(10, 10, 0xff000002));
    cache.supersede(first);
    cache.insert(third, filled(10, 10, 0xff000003));
    cache.supersede(second);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.find(first).has_value()) << "two edits back: decoded again when needed";
    EXPECT_EQ(cache.cachedBytes(), 800);

    // The undo target is shown again: current once more, and the next edit does not push it out.
    ASSERT_TRUE(cache.find(second).has_value());
    cache.insert(fourth, filled(10, 10, 0xff000004));
    cache.supersede(third);
    EXPECT_TRUE(cache.find(second).has_value());
    EXPECT_TRUE(cache.find(third).has_value());
    EXPECT_TRUE(cache.find(fourth).has_value());

    cache.supersede(PngData(QByteArray("never cached")));
    EXPECT_EQ(cache.count(), 3);
}

TEST(DecodedImages, KeysByBufferNotByBytes)
{
    DecodedImages cache(fixed(1 << 20));
    const PngData a(QByteArray("same"));
    const PngData b(QByteArray("same"));
    ASSERT_EQ(a, b);
    cache.insert(a, filled(2, 2, 0xff112233));
    EXPECT_TRUE(cache.find(PngData(a)).has_value());
    EXPECT_FALSE(cache.find(b).has_value());
    EXPECT_FALSE(cache.find(PngData()).has_value());
}

// A refusal is remembered for the buffer it was made for, so damaged pixels are decoded once
// rather than on every paint; it lapses with the buffer, never answering for other bytes.
TEST(DecodedImages, RemembersRefusalsWhileTheirBufferLives)
{
    DecodedImages cache(fixed(1 << 20));
    std::optional<PngData> damaged = PngData(QByteArray("damaged"));
    cache.insertRefusal(*damaged, QStringLiteral("The PNG data is damaged or incomplete."));
    EXPECT_EQ(cache.findRefusal(PngData(*damaged)), QStringLiteral("The PNG data is damaged or incomplete."));
    EXPECT_FALSE(cache.findRefusal(PngData(QByteArray("damaged"))).has_value());
    EXPECT_FALSE(cache.find(*damaged).has_value());

    const void* address = damaged->bufferIdentity();
    damaged.reset();
    // The address cannot be handed to new bytes while the entry refers to it; a value made
    // now is a new buffer and has no refusal.
    const PngData next(QByteArray("fine"));
    EXPECT_NE(next.bufferIdentity(), address);
    EXPECT_FALSE(cache.findRefusal(next).has_value());

    // Bounded: the oldest go first.
    std::vector<PngData> many;
    for (int i = 0; i < DecodedImages::maxRefusals + 10; ++i) {
        many.emplace_back(QByteArray::number(i));
        cache.insertRefusal(many.back(), QString::number(i));
    }
    EXPECT_EQ(cache.refusalCount(), DecodedImages::maxRefusals);
    EXPECT_FALSE(cache.findRefusal(many.front()).has_value());
    EXPECT_EQ(cache.findRefusal(many.back()), QString::number(DecodedImages::maxRefusals + 9));

    cache.clear();
    EXPECT_EQ(cache.refusalCount(), 0);
    EXPECT_FALSE(cache.findRefusal(many.back()).has_value());
}
