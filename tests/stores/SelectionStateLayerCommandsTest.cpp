// Merge down and generative fill from every selection state a user meets, the stored bytes (and
// what is sent to the image service) checked against what each command is meant to do.

#include "PixelCommandModels.h"
#include "SelectionTestSupport.h"

#include "common/EventLoopWait.h"
#include "common/OnlineStandIn.h"
#include "services/platform/InMemorySecretStore.h"
#include "stores/GenerativeFillError.h"

#include <gtest/gtest.h>

using namespace PixelCommandModel;
using SelectionStates::State;
using SelectionStates::activeProject;
using SelectionStates::allStates;
using SelectionStates::samePixels;
using SelectionStates::stateName;
using SelectionTest::historyTitles;

namespace {

// An upper layer: translucent strokes of colour over transparency, part of them over the lower
// layer's transparent margin.
QImage upperArtwork()
{
    QImage image = blank(SelectionStates::canvasWidth, SelectionStates::canvasHeight);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if ((x + 2 * y) % 9 < 4)
                continue;
            const int a = (x * 5 + y) % 3 == 0 ? 255 : 102;
            pixelRef(image, x, y) =
                qRgba(premultiplied((x * 13) % 256, a), premultiplied(70, a), premultiplied((y * 17) % 256, a), a);
        }
    return image;
}

// Merge down puts the upper layer over the lower one, each at its opacity, into the lower one at
// full opacity, whatever is selected. Floating pixels (they float over the upper layer, the
// selected one) are merged into it first, in the same step, ending the selection; any other
// selection stays.
TEST(SelectionStateLayerCommands, MergeDownIsSourceOverAtBothOpacitiesInEveryState)
{
    for (const double lowerOpacity : {1.0, 0.8}) {
        for (const State state : allStates()) {
            SCOPED_TRACE(std::string(stateName(state)) + ", lower layer at opacity " + std::to_string(lowerOpacity));
            ProjectStore store(false);
            QTemporaryDir folder;
            const PaintProject before = openLayers(store, folder,
                                                   {{artwork(), QStringLiteral("Paper"), lowerOpacity},
                                                    {upperArtwork(), QStringLiteral("Ink"), 0.6}},
                                                   state);
            ASSERT_EQ(before.layers.size(), 2u);
            ASSERT_EQ(before.selectedLayerID, before.layers[1].id);
            const QStringList steps = historyTitles(store, before.id);
            const QImage expected =
                mergedDown(layerPixels(before, 0), lowerOpacity, withFloatingMerged(before, 1), 0.6);

            store.flattenLayerDown(before.selectedLayerID);

            const PaintProject& after = activeProject(store);
            ASSERT_EQ(after.layers.size(), 1u);
            EXPECT_EQ(after.layers[0].id, before.layers[0].id);
            EXPECT_EQ(after.layers[0].name, QStringLiteral("Paper + Ink"));
            EXPECT_EQ(after.layers[0].opacity, 1);
            EXPECT_EQ(after.selectedLayerID, before.layers[0].id);
            EXPECT_TRUE(samePixels(layerPixels(after, 0), expected, mergeTolerance));
            EXPECT_EQ(selectionOf(after), state == State::floating ? SelectionFields{} : selectionOf(before));
            EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{QStringLiteral("Flatten Down")});

            store.undo(before.id);
            EXPECT_EQ(activeProject(store).layers, before.layers);
            EXPECT_EQ(activeProject(store).floatingSelection, before.floatingSelection);
        }
    }
}

const QString apiKey = QStringLiteral("sk-test-0123456789SECRET");

// The bytes of a part of the multipart request, found by its file name.
QImage sentImage(const QByteArray& body, const QByteArray& fileName)
{
    const QByteArray head = "filename=\"" + fileName + "\"\r\nContent-Type: image/png\r\n\r\n";
    const qsizetype start = body.indexOf(head);
    if (start < 0)
        return QImage();
    const qsizetype from = start + head.size();
    const qsizetype end = body.indexOf("\r\n--", from);
    return QImage::fromData(body.mid(from, end - from), "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A picture the service might answer with: opaque and translucent colours.
QImage answerPicture(int width, int height)
{
    QImage image = blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = (x / 3 + y / 2) % 4 == 0 ? 153 : 255;
            pixelRef(image, x, y) = qRgba(premultiplied(20 + (x * 7) % 200, a), premultiplied(250 - (y * 5) % 200, a),
                                          premultiplied(128, a), a);
        }
    return image;
}

class SelectionStateGenerativeFill : public ::testing::Test {
protected:
    void SetUp() override { secrets->item = apiKey.toUtf8(); }

    Status fill(ProjectStore& store, const GenerativeFillRequest& request)
    {
        return waitForFuture(store.performGenerativeFill(request))
            .value_or(Failure{QStringLiteral("no answer in time")});
    }

    // The image service's part, answered without the network's threads.
    OnlineStandIn service;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
};

// Exact where the weights select a pixel wholly or not at all; within two units on an
// antialiased edge, which is worked in eight bits at each of its steps.
testing::AssertionResult sameWithinEdge(const QImage& actual, const QImage& expected, const QImage& weights)
{
    const testing::AssertionResult edge = samePixels(actual, expected, 2);
    if (!edge)
        return edge;
    return samePixels(withoutPartlySelected(actual, weights), withoutPartlySelected(expected, weights));
}

// Generative fill sends the flattened picture (floating pixels included) of the selection's
// rectangle, cut to the canvas, or the whole canvas on white, with a mask transparent where the
// selection selects; the answer replaces the layer's pixels as far as the selection selects
// them. The floating pixels go (they were part of the picture), the selection becomes the area
// filled, and nothing selected is refused before anything is sent.
TEST_F(SelectionStateGenerativeFill, TheAnswerLandsWithinTheSelectionInEveryState)
{
    for (const bool wholeCanvasSent : {false, true}) {
        for (const State state : allStates()) {
            SCOPED_TRACE(std::string(stateName(state))
                         + (wholeCanvasSent ? ", the whole canvas sent" : ", the selection sent"));
            ProjectStore store(false, {.questions = nullptr, .usage = {}, .apiKeys = secrets});
            QTemporaryDir folder;
            const PaintProject before = openLayers(store, folder, {{artwork(), QStringLiteral("Photo")}}, state);
            const int width = int(before.canvasWidth), height = int(before.canvasHeight);
            const QStringList steps = historyTitles(store, before.id);
            const qsizetype sent = service.requests().size();
            const GenerativeFillRequest request{QStringLiteral("a kite"), GenerativeFillImageModel::gptImage1,
                                                wholeCanvasSent};

            const std::optional<PixelSelection> selection = SelectionStates::activeSelection(before);
            if (!selection) {
                const Status status = fill(store, request);
                ASSERT_FALSE(status.ok());
                EXPECT_EQ(status.error(), GenerativeFillError::noSelection());
                EXPECT_EQ(service.requests().size(), sent);
                EXPECT_EQ(activeProject(store), before);
                continue;
            }
            const QRect area = SelectionStates::workRect(*selection, width, height);
            const QImage weights = SelectionStates::selectionWeights(selection, width, height);
            const QImage answer =
                wholeCanvasSent ? answerPicture(width, height) : answerPicture(area.width(), area.height());
            service.enqueueJson(200, imageEditAnswer(answer));

            const Status status = fill(store, request);
            ASSERT_TRUE(status.ok()) << status.error().toStdString();

            // What went out: the picture, and a mask as opaque as the pixels are kept.
            ASSERT_EQ(service.requests().size(), sent + 1);
            const QByteArray& body = service.requests().back().body;
            QImage picture = withFloatingMerged(before, 0);
            QImage weightsSent = weights;
            if (wholeCanvasSent) {
                picture = mapped(picture, [](int, int, QRgb p) { return over(p, qRgb(255, 255, 255)); });
            } else {
                picture = picture.copy(area);
                weightsSent = weights.copy(area);
            }
            EXPECT_TRUE(samePixels(sentImage(body, "selection.png"), picture)) << "the picture sent";
            const QImage mask = mapped(picture, [&](int x, int y, QRgb) {
                const int kept = 255 - SelectionStates::weightAt(weightsSent, x, y);
                return qRgba(kept, kept, kept, kept);
            });
            EXPECT_TRUE(sameWithinEdge(sentImage(body, "mask.png"), mask, weightsSent)) << "the mask sent";

            // What came back, in the layer.
            const QImage answerForArea = wholeCanvasSent ? answer.copy(area) : answer;
            const QImage expected = generativelyFilled(layerPixels(before, 0), answerForArea, area.topLeft(), weights);
            const PaintProject& after = activeProject(store);
            EXPECT_TRUE(sameWithinEdge(layerPixels(after, 0), expected, weights)) << "the layer";
            EXPECT_EQ(selectionOf(after), (SelectionFields{false, selection, std::nullopt}));
            EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{QStringLiteral("Generative Fill")});

            store.undo(before.id);
            EXPECT_EQ(activeProject(store).layers, before.layers);
            EXPECT_EQ(activeProject(store).floatingSelection, before.floatingSelection);
        }
    }
}

}
