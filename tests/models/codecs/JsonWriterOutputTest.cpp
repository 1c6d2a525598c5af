#include "models/codecs/JsonCodec.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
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

// Cuts that split a 3-byte group after one byte or two, are shorter than a group, or straddle
// the writer's 1 MiB pieces: the lengths of the pieces before the last (the rest).
const std::vector<std::vector<qsizetype>>& cuts()
{
    static const std::vector<std::vector<qsizetype>> cuts = {
        {1},
        {2},
        {1, 2, 3, 4, 5},
        {1, 1, 1, 1},
        {(1 << 20) - 1, 2},
        {786'431, 786'433, 5},
        {100, 200'000, 1, 1, 1'000'000},
    };
    return cuts;
}

// A PNG held in pieces is written as the Base64 of its joined bytes, however it is cut; in
// memory and streamed alike.
TEST(JsonWriterOutput, PiecesAreWrittenAsTheirJoinedBytes)
{
    const QByteArray bytes = randomBytes(2'500'003, 7);
    PaintProject joined = projectWithLayers({10});
    joined.layers.front().bitmapPNGData = PngData(bytes);
    const QByteArray expected = *JsonCodec::encodeProject(joined);
    for (const std::vector<qsizetype>& cut : cuts()) {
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

// Bytes made as they are written (a document inside the recovery file) are the Base64 text of all
// they wrote, however they wrote it; in memory and streamed alike; and their failure is the
// document's.
TEST(JsonWriterOutput, BytesMadeAsTheyAreWrittenAreTheirJoinedBase64)
{
    const QByteArray bytes = randomBytes(2'500'003, 9);
    const auto document = [](const std::function<void(JsonWriter&)>& value, bool streamed) {
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        JsonWriter w(QStringLiteral("recovery file"));
        if (streamed)
            w.setOutput(&device);
        w.beginObject();
        w.key("made");
        value(w);
        w.key("next").integer(1);
        w.endObject();
        const Result<QByteArray> text = w.finish();
        return text ? (streamed ? device.data() : *text) : QByteArray("failed: ") + text.error().toUtf8();
    };
    std::vector<std::vector<qsizetype>> writes = cuts();
    writes.push_back({}); // all at once
    for (const qsizetype length : {0, 1, 2, 3, 4})
        writes.push_back({length, 0});
    for (const std::vector<qsizetype>& cut : writes) {
        const qsizetype total = cut.size() == 2 && cut[1] == 0 ? cut[0] : bytes.size();
        const QByteArray expected = document([&](JsonWriter& w) { w.bytes(bytes.left(total)); }, false);
        for (const bool streamed : {false, true}) {
            const QByteArray made = document(
                [&](JsonWriter& w) {
                    w.bytes([&](QIODevice& device) -> Status {
                        qsizetype at = 0;
                        for (const qsizetype length : cut) {
                            device.write(bytes.constData() + at, std::min(length, total - at));
                            at += std::min(length, total - at);
                        }
                        device.write(bytes.constData() + at, total - at);
                        return Done{};
                    });
                },
                streamed);
            EXPECT_EQ(made, expected) << "first write " << (cut.empty() ? total : cut.front()) << " of " << total
                                      << (streamed ? ", streamed" : ", in memory");
        }
    }
    const QByteArray refused = document(
        [](JsonWriter& w) {
            w.bytes([](QIODevice& device) -> Status {
                device.write("abcd", 4);
                return Failure{QStringLiteral("The project could not be encoded.")};
            });
        },
        true);
    EXPECT_EQ(refused, QByteArray("failed: The project could not be encoded."));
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
