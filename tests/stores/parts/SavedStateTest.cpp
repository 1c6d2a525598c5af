#include "stores/parts/SavedState.h"

#include "models/png/PngCodec.h"
#include "stores/StoreTestSupport.h"

#include <QImage>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The answer the unsaved rule gives by its definition: the project's fingerprint bytes against
// the saved ones, where nothing equals only nothing.
bool unsavedByTheBytes(const PaintProject& project, const std::optional<QByteArray>& saved)
{
    if (!project.fileURL)
        return true;
    return SavedState::fingerprint(project) != saved;
}

QImage smallPicture()
{
    QImage image(24, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(10 * x, 15 * y, 200, 255));
    return image;
}

PngData encoded(const QImage& image) { return *PngCodec::encode(image); }

// A project as saved: two layers of real PNGs, a selection with a mask, a file.
PaintProject savedProject()
{
    PaintProject project = projectWithLayer({}, QStringLiteral("Poster"));
    project.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest"));
    project.layers.front().bitmapPNGData = encoded(smallPicture());
    project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Ink"), true, false, 0.5,
                                        encoded(smallPicture().mirrored())});
    project.pixelSelection = PixelSelection{2, 3, 8, 6, encoded(QImage(8, 6, QImage::Format_Alpha8))};
    return project;
}

// The project as an image file opens: bound to the file, the whole canvas selected.
void openedAsImage(PaintProject& p)
{
    p.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Photo.png"));
    p.isCanvasSelected = true;
    p.pixelSelection = PixelSelection{0, 0, p.canvasWidth, p.canvasHeight, std::nullopt};
}

struct Case {
    const char* name;
    std::function<void(PaintProject&)> change;
    bool unsaved;
    // What the saved project holds instead, where a case starts from something particular.
    std::function<void(PaintProject&)> saved = nullptr;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"unchanged", [](PaintProject&) {}, false},
        {"one pixel changed",
         [](PaintProject& p) {
             QImage image = smallPicture();
             image.setPixel(3, 4, qRgba(0, 0, 0, 255));
             p.layers[0].bitmapPNGData = encoded(image);
         },
         true},
        {"one pixel changed and changed back: equal bytes in a new buffer",
         [](PaintProject& p) {
             QImage image = smallPicture();
             image.setPixel(3, 4, qRgba(0, 0, 0, 255));
             encoded(image);
             image.setPixel(3, 4, smallPicture().pixel(3, 4));
             const PngData again = encoded(image);
             EXPECT_FALSE(again.sharesBufferWith(*p.layers[0].bitmapPNGData));
             p.layers[0].bitmapPNGData = again;
         },
         false},
        {"equal bytes copied into a new buffer",
         [](PaintProject& p) {
             const QByteArray copy(p.layers[1].bitmapPNGData->bytes().constData(), p.layers[1].bitmapPNGData->size());
             p.layers[1].bitmapPNGData = PngData(copy);
         },
         false},
        {"equal bytes cut into other pieces",
         [](PaintProject& p) {
             const QByteArray whole = p.layers[1].bitmapPNGData->bytes();
             std::vector<QByteArray> pieces;
             for (qsizetype at = 0; at < whole.size(); at += 7)
                 pieces.push_back(whole.mid(at, 7));
             p.layers[1].bitmapPNGData = PngData(std::move(pieces));
         },
         false},
        {"one byte changed inside one of several pieces",
         [](PaintProject& p) {
             QByteArray whole = p.layers[1].bitmapPNGData->bytes();
             whole[whole.size() / 2] = char(whole[whole.size() / 2] ^ 1);
             p.layers[1].bitmapPNGData = PngData(std::vector<QByteArray>{whole.left(9), whole.mid(9)});
         },
         true},
        {"layer order", [](PaintProject& p) { std::swap(p.layers[0], p.layers[1]); }, true},
        {"layer emptied", [](PaintProject& p) { p.layers[1].bitmapPNGData.reset(); }, true},
        {"opacity", [](PaintProject& p) { p.layers[1].opacity = 0.75; }, true},
        {"opacity written alike (-0 and 0)", [](PaintProject& p) { p.layers[1].opacity = 0; }, false,
         [](PaintProject& p) { p.layers[1].opacity = -0.0; }},
        {"title", [](PaintProject& p) { p.title = QStringLiteral("Poster 2"); }, true},
        {"a title that reads differently but is written alike: broken surrogates are written as U+FFFD",
         [](PaintProject& p) { p.title = QStringLiteral("Poster") + QChar(0xDC00); }, false,
         [](PaintProject& p) { p.title = QStringLiteral("Poster") + QChar(0xD800); }},
        {"selection moved", [](PaintProject& p) { p.pixelSelection->x = 3; }, true},
        {"selection mask", [](PaintProject& p) { p.pixelSelection->maskPNGData.reset(); }, true},
        {"selection gone", [](PaintProject& p) { p.pixelSelection.reset(); }, true},
        {"whole canvas selected", [](PaintProject& p) { p.isCanvasSelected = true; }, true},
        {"floating pixels",
         [](PaintProject& p) {
             p.floatingSelection = FloatingPixelSelection{encoded(smallPicture()), 24, 16, p.layers[0].id};
         },
         true},
        {"another file", [](PaintProject& p) { p.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Other.sablecrest")); },
         false},
        // An image file keeps pixels, not a selection.
        {"image file: the selection ended",
         [](PaintProject& p) {
             p.isCanvasSelected = false;
             p.pixelSelection.reset();
         },
         false, openedAsImage},
        {"image file: another selection",
         [](PaintProject& p) { p.pixelSelection = PixelSelection{2, 3, 8, 6, encoded(QImage(8, 6, QImage::Format_Alpha8))}; },
         false, openedAsImage},
        {"image file: the layer's name", [](PaintProject& p) { p.layers[0].name = QStringLiteral("Sky"); }, true,
         openedAsImage},
        {"image file: one pixel changed",
         [](PaintProject& p) {
             QImage image = smallPicture();
             image.setPixel(3, 4, qRgba(0, 0, 0, 255));
             p.layers[0].bitmapPNGData = encoded(image);
         },
         true, openedAsImage},
        {"image file: floating pixels moved", [](PaintProject& p) { p.pixelSelection->x = 5; }, true,
         [](PaintProject& p) {
             openedAsImage(p);
             p.floatingSelection = FloatingPixelSelection{encoded(smallPicture()), 24, 16, p.layers[0].id};
         }},
        {"image file: floating pixels merged and the selection ended",
         [](PaintProject& p) {
             p.floatingSelection.reset();
             p.isCanvasSelected = false;
             p.pixelSelection.reset();
         },
         true,
         [](PaintProject& p) {
             openedAsImage(p);
             p.floatingSelection = FloatingPixelSelection{encoded(smallPicture()), 24, 16, p.layers[0].id};
         }},
        {"a later date", [](PaintProject& p) { p.lastModified = p.lastModified.addDays(3); }, false},
        {"a number that cannot be written", [](PaintProject& p) { p.layers[1].opacity = std::nan(""); }, true},
    };
    return table;
}

// Every case against a fingerprint recorded from the saved project, and against the same
// fingerprint read back as bytes (a recovery file): the answer is the one the bytes give.
TEST(SavedState, AnswersWhatComparingTheFingerprintBytesAnswers)
{
    for (const bool fromBytes : {false, true}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (fromBytes ? ", fingerprint read back" : ", fingerprint recorded"));
            PaintProject saved = savedProject();
            if (c.saved)
                c.saved(saved);
            SavedState state;
            if (fromBytes)
                state.replaceAll({{saved.id, ProjectFingerprint(*SavedState::fingerprint(saved))}});
            else
                state.record(saved);
            PaintProject current = saved;
            c.change(current);
            EXPECT_EQ(unsavedByTheBytes(current, SavedState::fingerprint(saved)), c.unsaved);
            EXPECT_EQ(state.isUnsaved(current), c.unsaved);
            // Asked again (the cached answer), and after the saved state itself comes back.
            EXPECT_EQ(state.isUnsaved(current), c.unsaved);
            EXPECT_FALSE(state.isUnsaved(saved));
        }
    }
}

TEST(SavedState, BytesThatAreNotThisVersionsEncodingCountAsADifference)
{
    const PaintProject saved = savedProject();
    QByteArray compact = *SavedState::fingerprint(saved);
    compact.replace("\n", "").replace("  ", "");
    ASSERT_TRUE(JsonCodec::decodeProject(compact).ok()); // the same project, written otherwise
    for (const QByteArray& bytes : {compact, QByteArray("not a project")}) {
        SavedState state;
        state.replaceAll({{saved.id, ProjectFingerprint(bytes)}});
        EXPECT_TRUE(state.isUnsaved(saved));
        EXPECT_EQ(state.isUnsaved(saved), unsavedByTheBytes(saved, bytes));
    }
}

// A PNG still to be made equals only its own copies until it is made (PngData::later), so an
// answer given before then says unsaved for want of the bytes, without waiting for them. It is
// given again once they are made, for a layer or the selection's mask: a project whose bytes come
// out as saved is saved.
TEST(SavedState, AnAnswerGivenBeforeTheBytesAreMadeIsGivenAgainOnceTheyAre)
{
    struct LaterCase {
        const char* name;
        std::function<PngData&(PaintProject&)> png;
        bool savedBytes;
    };
    const LaterCase cases[] = {
        {"a layer, its saved bytes", [](PaintProject& p) -> PngData& { return *p.layers.front().bitmapPNGData; }, true},
        {"the mask, its saved bytes", [](PaintProject& p) -> PngData& { return *p.pixelSelection->maskPNGData; }, true},
        {"a layer, other bytes", [](PaintProject& p) -> PngData& { return *p.layers.front().bitmapPNGData; }, false},
    };
    for (const LaterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PaintProject saved = savedProject();
        SavedState state;
        state.record(saved);
        PaintProject current = saved;
        PngData& png = c.png(current);
        const QByteArray bytes = c.savedBytes ? png.bytes() : encoded(smallPicture().mirrored()).bytes();
        png = PngData::later([bytes] { return std::vector<QByteArray>{bytes}; });
        const PngData later = png;
        EXPECT_TRUE(state.isUnsaved(current));
        EXPECT_FALSE(later.isMade()) << "asked without waiting for the bytes";
        later.make();
        EXPECT_EQ(state.isUnsaved(current), !c.savedBytes);
        EXPECT_EQ(state.isUnsaved(current), !c.savedBytes) << "asked again";
    }
}

// The answers are cached per project; each step below would read a stale answer if the cache
// outlived the fingerprint it was given against.
TEST(SavedState, ACachedAnswerNeverOutlivesTheFingerprintItWasGivenAgainst)
{
    PaintProject saved = projectWithLayer(QByteArray("saved pixels"));
    saved.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest"));
    const PaintProject changed = edited(saved, QByteArray("changed pixels"));
    const QByteArray savedFingerprint = *SavedState::fingerprint(saved);

    SavedState state;
    EXPECT_TRUE(state.isUnsaved(saved)); // nothing recorded yet
    state.record(saved);
    EXPECT_FALSE(state.isUnsaved(saved));
    EXPECT_TRUE(state.isUnsaved(changed));

    state.record(changed);
    EXPECT_FALSE(state.isUnsaved(changed));

    // A recovered set of fingerprints replaces the recorded one for an unchanged project.
    state.replaceAll({{saved.id, ProjectFingerprint(savedFingerprint)}});
    EXPECT_TRUE(state.isUnsaved(changed));
    state.replaceAll({{saved.id, ProjectFingerprint(*SavedState::fingerprint(changed))}});
    EXPECT_FALSE(state.isUnsaved(changed));

    state.forget(saved.id);
    EXPECT_TRUE(state.isUnsaved(changed));
}

}
