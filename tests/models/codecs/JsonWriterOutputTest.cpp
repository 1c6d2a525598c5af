#include "models/codecs/JsonCodec.h"
#include "services/io/Base64Cache.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>

namespace {

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

PaintProject projectWithLayers(const std::vector<qsizetype>& sizes)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Streamed");
    project.canvasWidth = 4000;
    project.canvasHeight = 3000;
    project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    unsigned seed = 1;
    for (qsizetype size : sizes)
        project.layers.push_back({QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, PngData(randomBytes(size, seed++))});
    project.selectedLayerID = project.layers.front().id;
    return project;
}

// The same document written whole and streamed to a device, with and without ready Base64 text.
TEST(JsonWriterOutput, StreamedDocumentEqualsTheWholeOne)
{
    // Sizes around the writer's 1 MiB pieces: below, at, just above, several pieces, not a multiple of 3.
    const PaintProject project = projectWithLayers({10, 70'000, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 2'200'001});
    const QByteArray whole = *JsonCodec::encodeProject(project);

    for (bool withCache : {false, true}) {
        Base64Cache cache;
        for (int pass = 0; pass < 2; ++pass) {
            QBuffer device;
            device.open(QIODevice::WriteOnly);
            JsonWriter w(QStringLiteral("project"));
            w.setOutput(&device);
            if (withCache) {
                cache.beginPass();
                w.setBase64Source([&cache](const QByteArray& bytes) { return cache.text(bytes); });
            }
            JsonCodec::writeProject(w, project);
            const Result<QByteArray> rest = w.finish();
            if (withCache)
                cache.endPass();
            ASSERT_TRUE(rest.ok()) << rest.error().toStdString();
            EXPECT_TRUE(rest->isEmpty());
            EXPECT_EQ(device.data(), whole) << "cache " << withCache << " pass " << pass;
        }
        if (withCache) {
            EXPECT_EQ(cache.count(), 5u) << "buffers below the cache's minimum are encoded in place";
        }
    }
}

TEST(JsonWriterOutput, WriteErrorFailsTheDocument)
{
    QBuffer device;
    device.open(QIODevice::ReadOnly); // refuses every write
    JsonWriter w(QStringLiteral("recovery file"));
    w.setOutput(&device);
    JsonCodec::writeProject(w, projectWithLayers({2 << 20}));
    const Result<QByteArray> result = w.finish();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("The recovery file could not be written"))) << result.error().toStdString();
}

TEST(Base64Cache, KeepsOnlyWhatTheLastPassWroteAndStaysWithinItsCapacity)
{
    const QByteArray a = randomBytes(300'000, 1);
    const QByteArray b = randomBytes(300'000, 2);
    const QByteArray c = randomBytes(300'000, 3);
    Base64Cache cache(2 * 400'000); // room for two texts of 400,000 characters
    cache.beginPass();
    EXPECT_EQ(cache.text(a), a.toBase64());
    EXPECT_EQ(cache.text(b), b.toBase64());
    EXPECT_FALSE(cache.text(c)) << "full: the caller encodes it";
    cache.endPass();
    EXPECT_EQ(cache.count(), 2u);

    cache.beginPass();
    EXPECT_EQ(cache.text(b), b.toBase64());
    cache.endPass();
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.textSize(), 400'000);

    // Equal bytes in another buffer are another entry; a copy of the same buffer is the same one.
    cache.beginPass();
    const QByteArray bCopy = b;
    EXPECT_EQ(cache.text(bCopy), b.toBase64());
    EXPECT_EQ(cache.count(), 1u);
    const QByteArray bOther(b.constData(), b.size());
    EXPECT_EQ(cache.text(bOther), b.toBase64());
    EXPECT_EQ(cache.count(), 2u);
}

}
