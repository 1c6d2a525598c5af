#include "models/pixels/DecodedImages.h"

#include <gtest/gtest.h>

#include <functional>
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

// What a viewer shows stays whatever the budget; what nobody shows goes first, least recently
// used first; a viewer showing less lets the rest go at once.
TEST(DecodedImages, ShownImagesStayWhateverTheBudgetAndHiddenOnesGoFirst)
{
    DecodedImages cache(fixed(900)); // two 400-byte images
    const PngData a(QByteArray("a")), b(QByteArray("b")), c(QByteArray("c"));
    const PngData d(QByteArray("d")), e(QByteArray("e"));
    const int viewer = 0;
    cache.show(&viewer, {a, b, c});
    for (const PngData* png : {&a, &b, &c})
        cache.insert(*png, filled(10, 10, 0xff000000));
    EXPECT_EQ(cache.count(), 3) << "1200 bytes shown over a 900-byte budget";

    cache.insert(d, filled(10, 10, 0xff000000));
    cache.insert(e, filled(10, 10, 0xff000000));
    EXPECT_FALSE(cache.find(d).has_value()) << "the hidden one before went for the new one";
    for (const PngData* png : {&a, &b, &c, &e})
        EXPECT_TRUE(cache.contains(*png));

    // Larger than the whole budget: kept only when shown.
    const PngData large(QByteArray("large")), shownLarge(QByteArray("shown large"));
    cache.insert(large, filled(20, 20, 0xffffffff));
    EXPECT_FALSE(cache.contains(large));
    const int other = 1;
    cache.show(&other, {shownLarge});
    cache.insert(shownLarge, filled(20, 20, 0xffffffff));
    EXPECT_TRUE(cache.contains(shownLarge));

    cache.show(&viewer, {a});
    EXPECT_TRUE(cache.contains(a));
    EXPECT_TRUE(cache.contains(shownLarge));
    EXPECT_FALSE(cache.contains(b));
    EXPECT_FALSE(cache.contains(c));
    cache.forget(&other);
    EXPECT_FALSE(cache.contains(shownLarge));
    EXPECT_TRUE(cache.contains(a));
}

// An edit's image is shown where its basis was from the moment it is made; the basis, an older
// snapshot, goes before anything shown once the viewer shows the edit. A superseded image that
// another layer still shows stays.
TEST(DecodedImages, ASupersededImageGoesBeforeAShownOne)
{
    DecodedImages cache(fixed(500)); // one 400-byte image
    const PngData basis(QByteArray("basis")), edit(QByteArray("edit")), twin(QByteArray("twin"));
    const int viewer = 0;
    cache.show(&viewer, {basis});
    cache.insert(basis, filled(10, 10, 0xff000001));
    cache.showAlongside(basis, edit);
    cache.supersede(basis);
    cache.insert(edit, filled(10, 10, 0xff000002));
    EXPECT_TRUE(cache.contains(basis) && cache.contains(edit)) << "both shown until the viewer draws the edit";

    cache.show(&viewer, {edit});
    EXPECT_FALSE(cache.contains(basis));
    EXPECT_TRUE(cache.contains(edit));

    // Two layers hold the same bytes; an edit of one supersedes them, the other still shows them.
    cache.show(&viewer, {edit, twin});
    cache.insert(twin, filled(10, 10, 0xff000003));
    const PngData next(QByteArray("next")), after(QByteArray("after"));
    cache.showAlongside(edit, next);
    cache.supersede(edit);
    cache.insert(next, filled(10, 10, 0xff000004));
    cache.show(&viewer, {edit, next, twin});
    cache.showAlongside(next, after);
    cache.supersede(next);
    cache.insert(after, filled(10, 10, 0xff000005));
    cache.show(&viewer, {edit, after, twin});
    EXPECT_TRUE(cache.contains(edit)) << "superseded, but another layer shows it";
    EXPECT_FALSE(cache.contains(next));
    EXPECT_TRUE(cache.isShown(after) && cache.contains(after));
}

// An image inserted only to make smaller copies goes when the cache is told they are made, as
// long as nobody has asked for it at full size since and no viewer shows it; any other stays.
TEST(DecodedImages, AnImageDecodedOnlyForLevelsGoesOnceTheyAreMade)
{
    struct Case {
        const char* name;
        bool forLevels;
        std::function<void(DecodedImages&, const PngData&)> between;
        bool released;
    };
    const int viewer = 0;
    const Case cases[] = {
        {"decoded for levels", true, [](DecodedImages&, const PngData&) {}, true},
        {"looked up again for levels", true, [](DecodedImages& c, const PngData& p) { c.findForLevels(p); }, true},
        {"asked for at full size since", true, [](DecodedImages& c, const PngData& p) { c.find(p); }, false},
        {"its strips asked for since", true, [](DecodedImages& c, const PngData& p) { c.findWithStrips(p); }, false},
        {"shown at full size", true, [&viewer](DecodedImages& c, const PngData& p) { c.show(&viewer, {p}); }, false},
        {"shown at full size no more",
         true,
         [&viewer](DecodedImages& c, const PngData& p) {
             c.show(&viewer, {p});
             c.show(&viewer, {});
         },
         true},
        {"decoded for use at full size", false, [](DecodedImages&, const PngData&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImages cache(fixed(1 << 20));
        const PngData png(QByteArray("p")), other(QByteArray("o"));
        cache.insert(png, filled(10, 10, 0xff102030), {}, c.forLevels);
        cache.insert(other, filled(10, 10, 0xff405060), {}, true);
        c.between(cache, png);
        EXPECT_EQ(cache.releaseIfForLevels(png), c.released);
        EXPECT_EQ(cache.contains(png), !c.released);
        EXPECT_TRUE(cache.contains(other)) << "only the image named goes";
        EXPECT_EQ(cache.cachedBytes(), c.released ? 400 : 800);
    }
}
