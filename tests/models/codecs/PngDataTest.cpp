/*
 * Tests that PngData shares its buffer between copies, compares by content when the buffers
 * differ, and has a defined empty state.
 */
#include "models/codecs/PngData.h"

#include <gtest/gtest.h>

TEST(PngData, CopiesShareOneBufferAndCompareEqual)
{
    PngData a(QByteArray("\x89PNG-bytes", 10));
    PngData b = a;
    EXPECT_TRUE(a.sharesBufferWith(b));
    EXPECT_EQ(a.bytes().constData(), b.bytes().constData());
    EXPECT_EQ(a, b);
}

TEST(PngData, EqualityIsByteWiseAcrossBuffers)
{
    struct Case {
        QByteArray left;
        QByteArray right;
        bool equal;
    };
    const Case cases[] = {
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        // Copies the characters into a new QByteArray for each side, so equal contents sit in
        // separate buffers and equality cannot rest on a shared one.
        PngData l(QByteArray(c.left.constData(), c.left.size()));
        PngData r(QByteArray(c.right.constData(), c.right.size()));
        EXPECT_EQ(l == r, c.equal) << c.left.toStdString() << " vs " << c.right.toStdString();
    }
}

TEST(PngData, EmptyValueHasNoBytes)
{
    // An empty value has no buffer, hence the null identity.
    PngData empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.bufferIdentity(), nullptr);
    EXPECT_EQ(empty, PngData(QByteArray()));
}
