#include "models/png/PngData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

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
        PngData l(QByteArray(c.left.constData(), c.left.size()));
        PngData r(QByteArray(c.right.constData(), c.right.size()));
        EXPECT_EQ(l == r, c.equal) << c.left.toStdString() << " vs " << c.right.toStdString();
    }
}

TEST(PngData, EmptyValueHasNoBytes)
{
    PngData empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.bufferIdentity(), nullptr);
    EXPECT_EQ(empty, PngData(QByteArray()));
}

namespace {

PngData cutAt(const QByteArray& bytes, std::vector<qsizetype> cuts)
{
    std::vector<QByteArray> pieces;
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        pieces.push_back(bytes.mid(at, cut - at));
        at = cut;
    }
    pieces.push_back(bytes.mid(at));
    return PngData(pieces);
}

}

// However the bytes are cut into pieces, the value is its joined bytes: size, equality and
// hashing agree with one buffer of the same bytes, and a difference in any piece is seen.
TEST(PngData, PiecesBehaveAsTheirJoinedBytes)
{
    QByteArray bytes(600, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const PngData whole(bytes);
    const std::vector<std::vector<qsizetype>> cuts = {{1}, {255, 256, 257}, {100, 100, 300}, {599}, {3, 6, 9, 500}};
    for (const std::vector<qsizetype>& cut : cuts) {
        const PngData pieced = cutAt(bytes, cut);
        EXPECT_EQ(pieced.size(), bytes.size());
        EXPECT_EQ(pieced.bytes(), bytes);
        EXPECT_EQ(pieced, whole);
        EXPECT_EQ(whole, pieced);
        EXPECT_EQ(pieced, cutAt(bytes, {50, 450}));
        EXPECT_EQ(qHash(pieced, 11), qHash(whole, 11));
        for (const qsizetype changed : {qsizetype(0), cut.front(), qsizetype(599)}) {
            QByteArray other = bytes;
            other[changed] = char(other[changed] + 1);
            EXPECT_NE(pieced, cutAt(other, cut)) << "byte " << changed;
            EXPECT_NE(pieced, PngData(other)) << "byte " << changed;
        }
        char middle[40];
        ASSERT_TRUE(pieced.read(240, middle, 40));
        EXPECT_EQ(QByteArray(middle, 40), bytes.mid(240, 40));
        EXPECT_FALSE(pieced.read(590, middle, 11));
        EXPECT_FALSE(pieced.forEachRun(-1, 2, [](const char*, qsizetype) {}));
    }
}

// Identity is the value held in memory: copies share it, a value made apart from equal bytes
// or pieces does not, and an empty piece counts for nothing.
TEST(PngData, IdentityBelongsToTheValueNotToItsPieces)
{
    const QByteArray a("\x89PNG-head", 9), b("-strip", 6);
    const PngData first(std::vector<QByteArray>{a, QByteArray(), b});
    const PngData copy = first;
    const PngData again(std::vector<QByteArray>{a, b});
    EXPECT_EQ(first.pieces().size(), 2u);
    EXPECT_TRUE(copy.sharesBufferWith(first));
    EXPECT_EQ(copy.bufferIdentity(), first.bufferIdentity());
    EXPECT_FALSE(again.sharesBufferWith(first));
    EXPECT_EQ(again, first);
    std::weak_ptr<const void> weak;
    {
        const PngData temporary(std::vector<QByteArray>{a, b});
        weak = temporary.weakBuffer();
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(PngData(std::vector<QByteArray>{QByteArray()}).isEmpty());
}

// A value made later is made once, by the first reader, whichever thread it is on; every other
// reader meanwhile waits for those bytes. Until then it equals its own copies only, without
// waiting; once made it compares by its bytes like any value.
TEST(PngData, AValueMadeLaterIsMadeOnceForEveryReader)
{
    const QByteArray head("\x89PNG-head", 9), strip("-strip", 6);
    std::atomic<int> makes{0};
    std::atomic<bool> release{false};
    const PngData later = PngData::later([&] {
        ++makes;
        while (!release.load())
            std::this_thread::yield();
        return std::vector<QByteArray>{head, QByteArray(), strip};
    });
    const PngData copy = later;
    const PngData apart(head + strip);
    EXPECT_FALSE(later.isEmpty());
    EXPECT_FALSE(later.isMade());
    EXPECT_EQ(later, copy);
    EXPECT_NE(later, apart);
    EXPECT_EQ(makes.load(), 0);

    std::vector<std::thread> readers;
    std::vector<QByteArray> read(4);
    for (size_t i = 0; i < read.size(); ++i)
        readers.emplace_back([&, i] { read[i] = later.bytes(); });
    while (makes.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(copy.isMade());
    release = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(makes.load(), 1);
    for (const QByteArray& bytes : read)
        EXPECT_EQ(bytes, head + strip);
    EXPECT_TRUE(copy.isMade());
    EXPECT_EQ(copy.pieces().size(), 2u);
    EXPECT_EQ(later.size(), head.size() + strip.size());
    EXPECT_EQ(later, apart);
    EXPECT_EQ(qHash(later, 5), qHash(apart, 5));
    EXPECT_EQ(copy.bufferIdentity(), later.bufferIdentity());
}

// A value whose making is joinable never holds a reader up behind another thread's run: a reader
// that comes while another thread makes the bytes runs the maker too, and the first run to end
// gives the value its bytes, once; the thread that did is told, the slower run's pieces dropped.
TEST(PngData, AReaderOfAJoinableValueDoesNotWaitForASlowerRun)
{
    const QByteArray fast("fast"), slow("slow");
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<int> told{0};
    std::thread::id toldOn;
    const PngData later = PngData::later(PngData::Making{
        [&] {
            if (++runs == 1) {
                // The first run stays under way until the test lets it go.
                while (!release.load())
                    std::this_thread::yield();
                return std::vector<QByteArray>{slow};
            }
            return std::vector<QByteArray>{fast};
        },
        true,
        [&] {
            ++told;
            toldOn = std::this_thread::get_id();
        }});
    std::thread first([&] { later.make(); });
    while (runs.load() == 0)
        std::this_thread::yield();

    EXPECT_EQ(later.bytes(), fast) << "the second reader's own run";
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(toldOn, std::this_thread::get_id());
    release = true;
    first.join();
    EXPECT_EQ(later.bytes(), fast) << "the slower run's pieces are dropped";
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(told.load(), 1);
}

// A make that throws leaves the value to be made by the next reader.
TEST(PngData, AMakeThatFailsIsTriedAgainByTheNextReader)
{
    int attempts = 0;
    const PngData later = PngData::later([&] {
        if (++attempts == 1)
            throw std::bad_alloc();
        return std::vector<QByteArray>{QByteArray("bytes")};
    });
    EXPECT_THROW(later.make(), std::bad_alloc);
    EXPECT_FALSE(later.isMade());
    EXPECT_EQ(later.bytes(), QByteArray("bytes"));
    EXPECT_EQ(attempts, 2);
    later.make();
    EXPECT_EQ(attempts, 2);
}
