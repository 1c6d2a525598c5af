#include "models/codecs/ProjectFingerprint.h"

#include "models/codecs/JsonCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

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

PaintLayer layer(std::optional<PngData> png)
{
    return PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, std::move(png)};
}

// The bytes a fingerprint stands for, written the plain way.
QByteArray encodedNeutral(PaintProject p)
{
    p.fileURL.reset();
    p.lastModified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return *JsonCodec::encodeProject(p);
}

// Every place a PNG can be, of every length modulo 3 (Base64 pads them apart), and none.
TEST(ProjectFingerprint, KnowsItsSizeBeforeWritingAndWritesTheProjectsNeutralEncoding)
{
    const std::vector<std::pair<const char*, PaintProject>> cases = {
        {"no layers", project([](PaintProject&) {})},
        {"an empty layer", project([](PaintProject& p) { p.layers = {layer(std::nullopt)}; })},
        {"a layer of no bytes", project([](PaintProject& p) { p.layers = {layer(PngData())}; })},
        {"layers of 1, 2 and 3 bytes",
         project([](PaintProject& p) {
             p.layers = {layer(PngData(QByteArray("a"))), layer(PngData(QByteArray("ab"))), layer(PngData(QByteArray("abc")))};
         })},
        {"a selection mask and floating pixels",
         project([](PaintProject& p) {
             p.layers = {layer(PngData(QByteArray(1000, 'x')))};
             p.pixelSelection = PixelSelection{1, 2, 30, 40, PngData(QByteArray(77, 'm'))};
             p.floatingSelection = FloatingPixelSelection{PngData(QByteArray(5, 'f')), 30, 40, p.layers[0].id};
         })},
    };
    for (const auto& [name, p] : cases) {
        SCOPED_TRACE(name);
        const std::optional<ProjectFingerprint> fingerprint = ProjectFingerprint::of(p);
        ASSERT_TRUE(fingerprint);
        const qsizetype sizeBeforeWriting = fingerprint->size();
        EXPECT_EQ(fingerprint->bytes(), encodedNeutral(p));
        EXPECT_EQ(sizeBeforeWriting, fingerprint->bytes().size());
        EXPECT_TRUE(fingerprint->matches(p));
        EXPECT_EQ(*fingerprint, ProjectFingerprint(encodedNeutral(p)));
    }
}

TEST(ProjectFingerprint, AProjectThatCannotBeEncodedHasNone)
{
    const PaintProject broken = project([](PaintProject& p) { p.resolutionDPI = std::nan(""); });
    EXPECT_FALSE(ProjectFingerprint::of(broken));
    const PaintProject fine = project([](PaintProject&) {});
    EXPECT_FALSE(ProjectFingerprint::of(fine)->matches(broken));
    EXPECT_FALSE(ProjectFingerprint(encodedNeutral(fine)).matches(broken));
}

// The recovery writer asks for the bytes while the editor compares: both at once, many times.
TEST(ProjectFingerprint, WritesItsBytesOnceWhoeverAsksFirst)
{
    const PaintProject p = project([](PaintProject& p) { p.layers = {layer(PngData(QByteArray(300'000, 'q')))}; });
    for (const ProjectFingerprint& fingerprint : {*ProjectFingerprint::of(p), ProjectFingerprint(encodedNeutral(p))}) {
        std::vector<std::thread> threads;
        std::vector<const char*> seen(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    EXPECT_TRUE(fingerprint.matches(p));
                seen[size_t(t)] = fingerprint.bytes().constData();
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const char* data : seen)
            EXPECT_EQ(data, fingerprint.bytes().constData());
    }
}

}
