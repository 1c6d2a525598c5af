/*
 * Tests ProjectFingerprint, which stands for a project's encoding without its file URL and with
 * its modification time set to zero. One can be made from a project, which gives its size and
 * writes to a device before holding any bytes, or from bytes read back, which it compares and
 * writes unchanged. matches() goes by those bytes, so another layout of the same project does not
 * match. The last two tests call matches(), prepareInBackground() and bytes() from several threads
 * on one fingerprint, which must give the same answers and the same buffer whoever comes first.
 */
#include "models/codecs/ProjectFingerprint.h"

#include "models/codecs/JsonCodec.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs shape last, so that it can replace any of the defaults. Each call makes a new id; a test
// that needs two nearly equal projects copies one.
PaintProject project(const std::function<void(PaintProject&)>& shape)
{
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = QStringLiteral("Sketch");
    p.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Sketch.sablecrest"));
    p.canvasWidth = 300;
    p.canvasHeight = 200;
    p.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    shape(p);
    return p;
}

// No value means a layer without a bitmap, which is a different case from a PngData of no bytes.
PaintLayer layer(std::optional<PngData> png)
{
    return PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, std::move(png)};
}

// The bytes a fingerprint stands for, written the plain way.
QByteArray encodedNeutral(PaintProject p)
{
    // Works on its own copy, so the caller's project keeps its URL and time. A project that
    // differs only in these two therefore has the same neutral bytes.
    p.fileURL.reset();
    p.lastModified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return *JsonCodec::encodeProject(p);
}

// Every place a PNG can be, of every length modulo 3 (Base64 pads them apart), and none. Written
// to a file (as the recovery writer does) the bytes are made as they go and not kept: the JSON
// of a project of many photo layers is hundreds of megabytes.
TEST(ProjectFingerprint, KnowsItsSizeBeforeWritingAndWritesTheProjectsNeutralEncoding)
{
    const std::vector<std::pair<const char*, PaintProject>> cases = {
        {"no layers", project([](PaintProject&) {})},
        {"an empty layer", project([](PaintProject& p) { p.layers = {layer(std::nullopt)}; })},
        {"a layer of no bytes", project([](PaintProject& p) { p.layers = {layer(PngData())}; })},
        {"layers of 1, 2 and 3 bytes",
         project([](PaintProject& p) {
             // The three lengths end their Base64 text differently: "a" gives YQ==, "ab" gives
             // YWI= and "abc" gives YWJj. A size worked out beforehand must count the padding.
             p.layers = {layer(PngData(QByteArray("a"))), layer(PngData(QByteArray("ab"))), layer(PngData(QByteArray("abc")))};
         })},
        {"a selection mask and floating pixels",
         project([](PaintProject& p) {
             p.layers = {layer(PngData(QByteArray(1000, 'x')))};
             p.pixelSelection = PixelSelection{1, 2, 30, 40, PngData(QByteArray(77, 'm'))};
             // Takes the id of the layer set above, so the layers must be assigned first.
             p.floatingSelection = FloatingPixelSelection{PngData(QByteArray(5, 'f')), 30, 40, p.layers[0].id};
         })},
    };
    for (const auto& [name, p] : cases) {
        SCOPED_TRACE(name);
        const std::optional<ProjectFingerprint> fingerprint = ProjectFingerprint::of(p);
        ASSERT_TRUE(fingerprint);
        // The order of these checks matters: the size is taken before anything is written, and
        // holdsBytes() is asked before bytes(), which makes the fingerprint keep its bytes from
        // then on.
        const qsizetype sizeBeforeWriting = fingerprint->size();
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        ASSERT_TRUE(fingerprint->writeTo(file).ok());
        EXPECT_EQ(file.data(), encodedNeutral(p));
        EXPECT_FALSE(fingerprint->holdsBytes()) << "written, not kept";
        EXPECT_EQ(fingerprint->bytes(), encodedNeutral(p));
        EXPECT_TRUE(fingerprint->holdsBytes());
        EXPECT_EQ(sizeBeforeWriting, fingerprint->bytes().size());
        EXPECT_TRUE(fingerprint->matches(p));
        // A fingerprint made from the bytes alone must equal the one made from the project.
        const ProjectFingerprint readBack(encodedNeutral(p));
        EXPECT_EQ(*fingerprint, readBack);
        QBuffer again;
        again.open(QIODevice::WriteOnly);
        ASSERT_TRUE(readBack.writeTo(again).ok());
        EXPECT_EQ(again.data(), encodedNeutral(p)) << "bytes read back are written as they are";
    }
}

TEST(ProjectFingerprint, AProjectThatCannotBeEncodedHasNone)
{
    // JSON has no NaN, so the encoding fails and of() returns nothing. Comparing such a project
    // with a good fingerprint of either kind gives false.
    const PaintProject broken = project([](PaintProject& p) { p.resolutionDPI = std::nan(""); });
    EXPECT_FALSE(ProjectFingerprint::of(broken));
    const PaintProject fine = project([](PaintProject&) {});
    EXPECT_FALSE(ProjectFingerprint::of(fine)->matches(broken));
    EXPECT_FALSE(ProjectFingerprint(encodedNeutral(fine)).matches(broken));
}

// The reader of the recovery file starts the preparation on a worker thread; the editor compares
// at once, from several places: each comparison gets the answer the bytes give, whoever prepares.
TEST(ProjectFingerprint, BytesReadBackCompareRightWhilePreparedInTheBackground)
{
    const PaintProject p = project([](PaintProject& p) { p.layers = {layer(PngData(QByteArray(300'000, 'q')))}; });
    PaintProject other = p;
    // A copy with the same ids and a bitmap of the same length, so only the content of the bytes
    // tells the two apart.
    other.layers[0].bitmapPNGData = PngData(QByteArray(300'000, 'r'));
    QByteArray compact = encodedNeutral(p);
    // Removes line breaks and indentation. The sample's own strings hold neither a newline nor two
    // spaces in a row, so its values stay as they were.
    compact.replace("\n", "").replace("  ", "");
    ASSERT_TRUE(JsonCodec::decodeProject(compact).ok()) << "the same project, laid out otherwise";
    const struct {
        const char* name;
        QByteArray bytes;
        bool matchesP;
    } cases[] = {
        {"this version's encoding", encodedNeutral(p), true},
        {"another layout of the same project", compact, false},
        {"no project at all", QByteArray("not a project"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            // A new fingerprint each round, so that the threads meet one whose preparation may not
            // have begun, be under way or be done.
            const ProjectFingerprint fingerprint(c.bytes);
            fingerprint.prepareInBackground();
            std::vector<std::thread> threads;
            // Ints and not bools, because vector<bool> packs its elements together and threads
            // writing neighbouring ones would race. -1 stands for no answer yet.
            std::vector<int> answers(4, -1);
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    // Even threads ask about p and odd ones about other, which must not match in
                    // any of the cases.
                    answers[size_t(t)] = fingerprint.matches(t % 2 ? other : p) ? 1 : 0;
                });
            for (std::thread& thread : threads)
                thread.join();
            for (int t = 0; t < 4; ++t)
                EXPECT_EQ(answers[size_t(t)], t % 2 ? 0 : int(c.matchesP));
            // Preparing and comparing leave the bytes as given, even when they hold no project.
            EXPECT_EQ(fingerprint.bytes(), c.bytes);
        }
    }
}

// The recovery writer asks for the bytes while the editor compares: both at once, many times.
TEST(ProjectFingerprint, WritesItsBytesOnceWhoeverAsksFirst)
{
    const PaintProject p = project([](PaintProject& p) { p.layers = {layer(PngData(QByteArray(300'000, 'q')))}; });
    // Both kinds are tried: one that has yet to make its bytes and one that was given them.
    for (const ProjectFingerprint& fingerprint : {*ProjectFingerprint::of(p), ProjectFingerprint(encodedNeutral(p))}) {
        std::vector<std::thread> threads;
        std::vector<const char*> seen(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    EXPECT_TRUE(fingerprint.matches(p));
                // Keeps the address and not the content: equal addresses below show that all
                // threads were given the one buffer. The fingerprint outlives the threads, so the
                // pointers stay valid until they are compared.
                seen[size_t(t)] = fingerprint.bytes().constData();
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const char* data : seen)
            EXPECT_EQ(data, fingerprint.bytes().constData());
    }
}

}
