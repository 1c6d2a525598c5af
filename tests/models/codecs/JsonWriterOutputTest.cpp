#include "models/codecs/JsonCodec.h"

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

    for (int pass = 0; pass < 2; ++pass) {
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        JsonWriter w(QStringLiteral("project"));
        w.setOutput(&device);
        JsonCodec::writeProject(w, project);
        const Result<QByteArray> rest = w.finish();
        ASSERT_TRUE(rest.ok()) << rest.error().toStdString();
        EXPECT_TRUE(rest->isEmpty());
        EXPECT_EQ(device.data(), whole) << "pass " << pass;
    }
}

// A PNG held in pieces is written as the Base64 of its joined bytes, whether the pieces split
// a 3-byte group after one byte or two, are shorter than a group, or straddle the writer's
// 1 MiB pieces; in memory and streamed alike.
TEST(JsonWriterOutput, PiecesAreWrittenAsTheirJoinedBytes)
{
    const QByteArray bytes = randomBytes(2'500'003, 7);
    const std::vector<std::vector<qsizetype>> cuts = {
        {1},
        {2},
        {1, 2, 3, 4, 5},
        {1, 1, 1, 1},
        {(1 << 20) - 1, 2},
        {786'431, 786'433, 5},
        {100, 200'000, 1, 1, 1'000'000},
    };
    PaintProject joined = projectWithLayers({10});
    joined.layers.front().bitmapPNGData = PngData(bytes);
    const QByteArray expected = *JsonCodec::encodeProject(joined);
    for (const std::vector<qsizetype>& cut : cuts) {
        std::vector<QByteArray> pieces;
        qsizetype at = 0;
        for (qsizetype length : cut) {
            pieces.push_back(bytes.mid(at, length));
            at += length;
        }
        pieces.push_back(bytes.mid(at));
        PaintProject pieced = joined;
        pieced.layers.front().bitmapPNGData = PngData(pieces);
        ASSERT_EQ(pieced.layers.front().bitmapPNGData->pieces().size(), cut.size() + 1);
        EXPECT_EQ(*JsonCodec::encodeProject(pieced), expected) << "in memory, first cut " << cut.front();
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        JsonWriter w(QStringLiteral("project"));
        w.setOutput(&device);
        JsonCodec::writeProject(w, pieced);
        ASSERT_TRUE(w.finish().ok());
        EXPECT_EQ(device.data(), expected) << "streamed, first cut " << cut.front();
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

}
