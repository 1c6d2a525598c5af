/*
 * Checks the JSON that JsonCodec writes for projects, histories and recent lists, and what its
 * readers accept or refuse, with Qt's own JSON classes as a second parser. Project tests start
 * from the two fixtures and follow one of two paths: they alter the struct before encoding, or
 * they encode it, edit the text as a generic JSON object and then decode. The first path reaches
 * values the writer takes but the reader refuses; the second reaches wrong types and missing keys
 * that the structs cannot hold. Refusals are mostly checked by message, since the text must name
 * the offending key or place. The last test drives the writer and reader directly, with projects
 * nested in a larger document.
 */
#include "models/CanvasLimits.h"
#include "models/codecs/JsonCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Whole seconds in UTC are what the written date form can hold, so a time built here survives a
// round trip unchanged.
QDateTime utc(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

// A project with every optional field present and values that stress the written forms.
PaintProject fullProject()
{
    // The length 11 must be given because the bytes contain a zero; without it QByteArray would
    // stop there and drop the last three bytes. The name mixes a quote, a backslash, an accent and
    // a character outside the 16-bit range, so escaping and UTF-8 output are both exercised.
    PaintLayer painted{QUuid::createUuid(), QStringLiteral("Background \"1\" \\ été 🎨"), true, false, 0.3,
                       PngData(QByteArray("\x89PNG\r\n\x1a\n\x00\x01\xff", 11))};
    // The counterpart of the painted layer: both flags are flipped, the opacity is a whole number
    // and there is no bitmap.
    PaintLayer empty{QUuid::createUuid(), QStringLiteral("Empty"), false, true, 1, std::nullopt};
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = QStringLiteral("Line one\nTab\there");
    p.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/My Pictures/été #1.sablecrest"));
    p.canvasWidth = 1920;
    p.canvasHeight = 1080.5;
    p.resolutionDPI = 300;
    // Selecting the second layer matters to bareProject(), which keeps that layer alone, so its
    // selection still points at a layer that exists.
    p.selectedLayerID = empty.id;
    p.isCanvasSelected = true;
    // A negative coordinate and 1/3, which has no finite decimal or binary form, show whether
    // numbers are written with enough digits to read back as the same double.
    p.pixelSelection = PixelSelection{-3.25, 1.0 / 3.0, 100, 50, PngData(QByteArray("mask"))};
    p.floatingSelection = FloatingPixelSelection{PngData(QByteArray("floating!")), 100, 50, painted.id};
    p.layers = {painted, empty};
    p.lastModified = utc(1714571107);
    return p;
}

// The project with only its required fields.
PaintProject bareProject()
{
    // Ids are created afresh on each call, so two calls never give equal projects; a test that
    // compares must keep one copy and reuse it. The resolution and the selection flag stay set
    // here, although a reader can do without their keys.
    PaintProject p = fullProject();
    p.fileURL.reset();
    p.pixelSelection.reset();
    p.floatingSelection.reset();
    p.layers = {p.layers[1]};
    return p;
}

// A failed encode is recorded without stopping the test, because ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with empty bytes, so a decode failure
// reported next may just be a consequence.
QByteArray encoded(const PaintProject& p)
{
    const auto bytes = JsonCodec::encodeProject(p);
    EXPECT_TRUE(bytes.ok()) << bytes.error().toStdString();
    return bytes.ok() ? *bytes : QByteArray();
}

// The encoded project, changed through a generic JSON object (test inputs only).
QByteArray changed(const PaintProject& p, const std::function<void(QJsonObject&)>& change)
{
    // The text that comes out is Qt's formatting, not the codec's. It suits tests of reading,
    // while tests of the written form have to look at encoded() itself.
    QJsonObject object = QJsonDocument::fromJson(encoded(p)).object();
    change(object);
    return QJsonDocument(object).toJson();
}

// The Qt JSON getters return copies, so the edited layer is put back into the array and the array
// back into the project; leave out either step and the change is lost. The project must have at
// least one layer.
void changeFirstLayer(QJsonObject& project, const std::function<void(QJsonObject&)>& change)
{
    QJsonArray layers = project[QStringLiteral("layers")].toArray();
    QJsonObject layer = layers[0].toObject();
    change(layer);
    layers[0] = layer;
    project[QStringLiteral("layers")] = layers;
}

// The keys of the outermost object, in the order they are written (two-space indentation).
QStringList topLevelKeys(const QByteArray& json)
{
    // Works on the raw text because QJsonObject sorts its keys and would hide the order the codec
    // used. In a line starting with two spaces and "id", the name begins at index 3 and its
    // closing quote is at 5, so mid(3, 2) gives id. Line breaks inside strings are escaped in
    // JSON, so a title with a newline cannot split a line.
    QStringList keys;
    for (const QByteArray& line : json.split('\n')) {
        if (line.startsWith("  \"") && !line.startsWith("   "))
            keys << QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3));
    }
    return keys;
}

}

TEST(JsonCodecProject, RoundTripsAndReencodesToIdenticalBytes)
{
    for (const PaintProject& p : {fullProject(), bareProject()}) {
        const QByteArray first = encoded(p);
        const auto back = JsonCodec::decodeProject(first);
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        EXPECT_EQ(*back, p);
        // Equality of the structs would not show a drift in formatting or order; encoding the
        // decoded value again does.
        EXPECT_EQ(encoded(*back), first);
    }
}

TEST(JsonCodecProject, EqualValuesEncodeIdentically)
{
    // The same instant in another time zone, numbers that compare equal, pixels in other buffers.
    const PaintProject p = fullProject();
    PaintProject q = p;
    // The instant is unchanged but its local reading becomes 18:45:07 at +05:00. QDateTime
    // compares instants, so the projects stay equal and the writer has to convert to UTC to give
    // the same text.
    q.lastModified = p.lastModified.toOffsetFromUtc(5 * 3600);
    q.canvasHeight = 1080.5 + 0.0;
    q.pixelSelection->x = -0.0 - 3.25;
    // Building from a raw pointer copies the bytes into a new buffer, so equality cannot come from
    // two QByteArrays sharing one.
    q.layers[0].bitmapPNGData = PngData(QByteArray(p.layers[0].bitmapPNGData->bytes().constData(), 11));
    // Guards the premise: if the two projects were not equal, the comparison of their bytes would
    // prove nothing.
    ASSERT_EQ(p, q);
    EXPECT_EQ(encoded(q), encoded(p));

    // The two zeros compare equal as doubles yet differ in their sign bit, which a plain number
    // formatter may print as "-0". The writer must give both the same text.
    PaintProject zero = p;
    zero.pixelSelection->x = 0.0;
    PaintProject negativeZero = p;
    negativeZero.pixelSelection->x = -0.0;
    EXPECT_EQ(encoded(zero), encoded(negativeZero));
}

TEST(JsonCodecProject, WritesKeysInAscendingOrder)
{
    // Fixed order is part of the format here: a new project field has to be written at its
    // alphabetical place and added to this list.
    EXPECT_EQ(topLevelKeys(encoded(fullProject())),
              QStringList({"canvasHeight", "canvasWidth", "fileURL", "floatingSelection", "id", "isCanvasSelected",
                           "lastModified", "layers", "pixelSelection", "resolutionDPI", "selectedLayerID", "title"}));
}

TEST(JsonCodecProject, WritesTheValueForms)
{
    const PaintProject p = fullProject();
    const QJsonObject o = QJsonDocument::fromJson(encoded(p)).object();
    EXPECT_EQ(o["id"].toString(), p.id.toString(QUuid::WithoutBraces).toUpper());
    // 32 hexadecimal digits and 4 hyphens; the braces that QUuid adds by default would make it 38.
    EXPECT_EQ(o["id"].toString().size(), 36);
    EXPECT_EQ(o["lastModified"].toString(), QStringLiteral("2024-05-01T13:45:07Z"));
    // The space becomes %20 and each é its two UTF-8 bytes, %C3%A9. The # has to become %23, or
    // the rest of the file name would be read as a fragment.
    EXPECT_EQ(o["fileURL"].toString(),
              QStringLiteral("file:///home/me/My%20Pictures/%C3%A9t%C3%A9%20%231.sablecrest"));
    // Standard Base64 with padding: 11 bytes make 16 characters, the last of them "=".
    EXPECT_EQ(o["layers"].toArray()[0].toObject()["bitmapPNGData"].toString(),
              QString::fromLatin1(p.layers[0].bitmapPNGData->bytes().toBase64()));
    EXPECT_EQ(o["floatingSelection"].toObject()["layerID"].toString(),
              p.layers[0].id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(JsonCodecProject, LeavesOutAbsentOptionals)
{
    const QByteArray json = encoded(bareProject());
    // The search covers the whole text, so it finds a key at any depth. Looking for "null" as well
    // rules out writing an absent value as an explicit null.
    for (const char* key : {"fileURL", "pixelSelection", "floatingSelection", "bitmapPNGData", "maskPNGData", "null"})
        EXPECT_FALSE(json.contains(key)) << key;

    // An optional inside a present optional follows the same rule: the selection is written, its
    // missing mask is not.
    PaintProject maskless = fullProject();
    maskless.pixelSelection->maskPNGData.reset();
    EXPECT_FALSE(encoded(maskless).contains("maskPNGData"));
}

TEST(JsonCodecProject, DateLosesItsFractionOfASecond)
{
    PaintProject p = fullProject();
    // The fraction is .640 so that cutting and rounding differ: rounding would give second 08,
    // while the expected value stays at 07.
    p.lastModified = utc(1714571107).addMSecs(640);
    const auto back = JsonCodec::decodeProject(encoded(p));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->lastModified, utc(1714571107));
    EXPECT_NE(*back, p);
}

TEST(JsonCodecProject, ReadsResolutionAndSelectionFlagDefaults)
{
    // The fixture has resolution 300 and the flag true, neither of which is the default. A row
    // that drops one key therefore shows 96 or false for it and the fixture's value for the other.
    // In rows that are not readable the last two fields go unused.
    struct Case {
        const char* key;
        std::optional<QJsonValue> value; // nothing: the key is removed
        bool readable;
        double resolution;
        bool selected;
    };
    // Null counts as missing for these two keys, but a wrong type is refused rather than
    // converted: the text "300" is no number, and 1 is no boolean.
    const Case cases[] = {
        {"resolutionDPI", std::nullopt, true, 96, true},
        {"resolutionDPI", QJsonValue(QJsonValue::Null), true, 96, true},
        {"resolutionDPI", QJsonValue(72.5), true, 72.5, true},
        {"resolutionDPI", QJsonValue(QStringLiteral("300")), false, 0, false},
        {"resolutionDPI", QJsonValue(true), false, 0, false},
        {"isCanvasSelected", std::nullopt, true, 300, false},
        {"isCanvasSelected", QJsonValue(QJsonValue::Null), true, 300, false},
        {"isCanvasSelected", QJsonValue(QStringLiteral("true")), false, 0, false},
        {"isCanvasSelected", QJsonValue(1), false, 0, false},
    };
    for (const Case& c : cases) {
        const QByteArray json = changed(fullProject(), [&](QJsonObject& o) {
            if (c.value)
                o[c.key] = *c.value;
            else
                o.remove(c.key);
        });
        const auto result = JsonCodec::decodeProject(json);
        // QJsonDocument can hold just an array or an object at its top, so the value is wrapped in
        // an array to print it; 72.5 appears as [72.5].
        const std::string label = std::string(c.key) + " = " + QJsonDocument(QJsonArray{c.value.value_or(QJsonValue(QStringLiteral("<missing>")))}).toJson(QJsonDocument::Compact).toStdString();
        ASSERT_EQ(result.ok(), c.readable) << label;
        if (result.ok()) {
            EXPECT_EQ(result->resolutionDPI, c.resolution) << label;
            EXPECT_EQ(result->isCanvasSelected, c.selected) << label;
        } else {
            EXPECT_TRUE(result.error().contains(QLatin1String(c.key))) << result.error().toStdString();
        }
    }
}

TEST(JsonCodecProject, MissingOrNullOptionalsReadAsAbsent)
{
    // Undefined serves as a marker for "remove the key" in the branches below, since JSON text has
    // no such value; Null is really written into the text.
    for (const QJsonValue& absent : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        const QByteArray json = changed(fullProject(), [&](QJsonObject& o) {
            for (const char* key : {"fileURL", "pixelSelection", "floatingSelection"}) {
                if (absent.isUndefined())
                    o.remove(key);
                else
                    o[key] = absent;
            }
            changeFirstLayer(o, [&](QJsonObject& layer) {
                if (absent.isUndefined())
                    layer.remove("bitmapPNGData");
                else
                    layer["bitmapPNGData"] = absent;
            });
        });
        const auto result = JsonCodec::decodeProject(json);
        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        EXPECT_FALSE(result->fileURL.has_value());
        EXPECT_FALSE(result->pixelSelection.has_value());
        EXPECT_FALSE(result->floatingSelection.has_value());
        EXPECT_FALSE(result->layers[0].bitmapPNGData.has_value());
    }
}

TEST(JsonCodecProject, IgnoresUnknownKeys)
{
    const PaintProject p = fullProject();
    const QByteArray json = changed(p, [](QJsonObject& o) {
        // Unknown keys are tried at the top level, with nested content that must be skipped as a
        // whole, and inside a layer. The result still equals the original, so encoding it again
        // would not carry them over.
        o["version"] = 7;
        o["zzz"] = QJsonObject{{"nested", QJsonArray{1, 2}}};
        changeFirstLayer(o, [](QJsonObject& layer) { layer["blendMode"] = "multiply"; });
    });
    const auto result = JsonCodec::decodeProject(json);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(*result, p);
}

TEST(JsonCodecProject, MissingRequiredKeyFailsNamingKeyAndPlace)
{
    struct Case {
        const char* key;
        bool inLayer;
        // The path as the error message spells it: object names joined by dots, array positions in
        // brackets counted from zero.
        const char* place;
    };
    const Case cases[] = {
        {"lastModified", false, "project"},     {"layers", false, "project"},
        {"selectedLayerID", false, "project"},  {"id", false, "project"},
        {"title", false, "project"},            {"canvasWidth", false, "project"},
        {"canvasHeight", false, "project"},     {"id", true, "project.layers[0]"},
        {"name", true, "project.layers[0]"},    {"isVisible", true, "project.layers[0]"},
        {"isLocked", true, "project.layers[0]"}, {"opacity", true, "project.layers[0]"},
    };
    for (const Case& c : cases) {
        const QByteArray json = changed(fullProject(), [&](QJsonObject& o) {
            if (c.inLayer)
                changeFirstLayer(o, [&](QJsonObject& layer) { layer.remove(c.key); });
            else
                o.remove(c.key);
        });
        const auto result = JsonCodec::decodeProject(json);
        ASSERT_FALSE(result.ok()) << c.key;
        // Compares the full sentence, so a change of wording in the reader fails here. Removing
        // "name" from the first layer gives: The required key "name" is missing in
        // project.layers[0].
        EXPECT_EQ(result.error(), QStringLiteral("The required key \"%1\" is missing in %2.").arg(c.key, c.place));
    }

    // The selection itself is optional, but once it is present its width is required; a partial
    // selection is an error and is not treated as absent.
    const QByteArray noSelectionWidth = changed(fullProject(), [](QJsonObject& o) {
        QJsonObject s = o["pixelSelection"].toObject();
        s.remove("width");
        o["pixelSelection"] = s;
    });
    const auto result = JsonCodec::decodeProject(noSelectionWidth);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().contains(QStringLiteral("\"width\" is missing in project.pixelSelection")))
        << result.error().toStdString();
}

TEST(JsonCodecProject, RejectsWrongTypesAndMalformedText)
{
    struct Case {
        const char* key;
        bool inLayer;
        QJsonValue value;
    };
    // Null passes for optional keys but not for title or opacity. The fourth UUID has the right
    // length of 36 but 33 digits and 3 hyphens, so a length check alone would let it through.
    // Dates must match the written form exactly, without a fraction or a numeric offset, and exist
    // in the calendar. "Zh==" has the right shape, but the second character carries low bits that
    // decoding would drop; "Zg==" is the one accepted spelling of that byte.
    const Case cases[] = {
        {"title", false, 5},
        {"title", false, QJsonValue::Null},
        {"canvasWidth", false, "1920"},
        {"layers", false, QJsonObject()},
        {"layers", false, QJsonArray{1}},
        {"pixelSelection", false, QJsonArray()},
        {"fileURL", false, 3},
        {"isVisible", true, "yes"},
        {"opacity", true, QJsonValue::Null},
        {"bitmapPNGData", true, 12},
        // UUIDs
        {"id", false, "1234"},
        {"id", false, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"id", false, "6F9619FF-8B86-D011-B42D-00C04FC964FG"},
        {"id", false, "6F9619FF8B86-D011-B42D-00C04FC964FF0"},
        {"selectedLayerID", false, ""},
        // dates
        {"lastModified", false, "2024-05-01T13:45:07.123Z"},
        {"lastModified", false, "2024-05-01T13:45:07+00:00"},
        {"lastModified", false, "2024-05-01 13:45:07Z"},
        {"lastModified", false, "2024-02-30T10:00:00Z"},
        {"lastModified", false, "2024-05-01T24:00:00Z"},
        {"lastModified", false, 1714571107},
        // Base64
        {"bitmapPNGData", true, "Zm9v YmFy"},
        {"bitmapPNGData", true, "Zm9vYg="},
        {"bitmapPNGData", true, "Zm9vY*=="},
        {"bitmapPNGData", true, "Zh=="},
        // URLs
        {"fileURL", false, ""},
        {"fileURL", false, "relative/path.sablecrest"},
        {"fileURL", false, "file:///bad%zzescape"},
    };
    for (const Case& c : cases) {
        const QByteArray json = changed(fullProject(), [&](QJsonObject& o) {
            if (c.inLayer)
                changeFirstLayer(o, [&](QJsonObject& layer) { layer[c.key] = c.value; });
            else
                o[c.key] = c.value;
        });
        const auto result = JsonCodec::decodeProject(json);
        const std::string label = std::string(c.key) + " = " + QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString();
        ASSERT_FALSE(result.ok()) << label;
        // The key must appear in the message even when the fault lies in the format of its value
        // and not in its type.
        EXPECT_TRUE(result.error().contains(QLatin1String(c.key))) << label << ": " << result.error().toStdString();
    }
}

TEST(JsonCodecProject, AcceptsLowerCaseUuidText)
{
    const PaintProject p = fullProject();
    // Reading ignores letter case although writing uses upper case, so such a file changes its
    // text when it is saved again.
    const QByteArray json = changed(p, [&](QJsonObject& o) { o["id"] = p.id.toString(QUuid::WithoutBraces).toLower(); });
    const auto result = JsonCodec::decodeProject(json);
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result->id, p.id);
}

// JSON has no spelling for NaN or infinity, so encoding itself has to fail; the tests call
// encodeProject directly because encoded() would record that failure as an error.
TEST(JsonCodecProject, RefusesNonFiniteNumbers)
{
    struct Case {
        std::function<void(PaintProject&)> change;
        const char* place;
    };
    const Case cases[] = {
        {[](PaintProject& p) { p.canvasWidth = std::nan(""); }, "project.canvasWidth"},
        {[](PaintProject& p) { p.resolutionDPI = INFINITY; }, "project.resolutionDPI"},
        {[](PaintProject& p) { p.layers[1].opacity = -INFINITY; }, "project.layers[1].opacity"},
        {[](PaintProject& p) { p.pixelSelection->y = std::nan(""); }, "project.pixelSelection.y"},
    };
    for (const Case& c : cases) {
        PaintProject p = fullProject();
        c.change(p);
        const auto result = JsonCodec::encodeProject(p);
        ASSERT_FALSE(result.ok()) << c.place;
        EXPECT_EQ(result.error(), QStringLiteral("The value at %1 is not a finite number.").arg(c.place));
    }
}

TEST(JsonCodecProject, RefusesCanvasesPastTheSizeCap)
{
    struct Case {
        double width;
        double height;
        bool floating; // the size belongs to the floating pixels
        bool readable;
    };
    // Both a side limit and an area limit apply: with the longest side allowed, 8192 rows just fit
    // and one more does not, though a side past the limit is refused even at a height of 10. The
    // last row shows that floating pixels are held to the side limit too.
    const Case cases[] = {
        {CanvasLimits::maxSide, 8192, false, true}, // exactly the pixel cap
        {CanvasLimits::maxSide, 8193, false, false},
        {CanvasLimits::maxSide + 1, 10, false, false},
        {10, 1e12, false, false},
        {0.4, 0.6, false, true}, // tiny sizes are the raster engine's to make at least one pixel
        {40000, 10, true, false},
    };
    for (const Case& c : cases) {
        PaintProject p = fullProject();
        if (c.floating) {
            p.floatingSelection->width = c.width;
            p.floatingSelection->height = c.height;
        } else {
            p.canvasWidth = c.width;
            p.canvasHeight = c.height;
        }
        // The size limits act on reading: encoded() expects success for all of these rows, the
        // oversized ones included.
        const auto result = JsonCodec::decodeProject(encoded(p));
        ASSERT_EQ(result.ok(), c.readable) << c.width << " x " << c.height;
        if (!result.ok()) {
            // The reader passes on the text of CanvasLimits::refusal for the same numbers, so the
            // wording has one source.
            EXPECT_EQ(result.error(), *CanvasLimits::refusal(c.width, c.height));
        }
    }
}

// A project past the layer cap is refused by every reader of projects, before a layer of it
// is read: the project file, a history snapshot and the recovery file.
TEST(JsonCodecProject, RefusesMoreLayersThanTheCap)
{
    const auto withLayers = [](int count) {
        PaintProject p = bareProject();
        p.layers.assign(size_t(count), p.layers.front());
        return p;
    };
    // Wraps the project as the single entry of a history, so the same layers go through the
    // history reader.
    const auto asHistory = [](const PaintProject& p) {
        PaintHistoryState history;
        history.entries.push_back(PaintHistoryEntry{QUuid::createUuid(), QStringLiteral("Step"), QStringLiteral("plus"), p});
        history.selectedIndex = 0;
        return *JsonCodec::encodeHistory(history);
    };
    // Covers the last accepted count, the first refused one and one far past it.
    for (const int count : {CanvasLimits::maxLayers, CanvasLimits::maxLayers + 1, 5 * CanvasLimits::maxLayers}) {
        SCOPED_TRACE(count);
        const PaintProject p = withLayers(count);
        const bool readable = count <= CanvasLimits::maxLayers;
        const Result<PaintProject> project = JsonCodec::decodeProject(encoded(p));
        const Result<PaintHistoryState> history = JsonCodec::decodeHistory(asHistory(p));
        ASSERT_EQ(project.ok(), readable);
        ASSERT_EQ(history.ok(), readable);
        if (readable) {
            // The layers are copies of one another, id included, so this also shows that reading
            // does not refuse repeated layer ids.
            EXPECT_EQ(project->layers.size(), size_t(count));
            continue;
        }
        const QString refusal = *CanvasLimits::layerCountRefusal(size_t(count));
        // Both readers give the same sentence; the history adds no entry position to it.
        EXPECT_EQ(project.error(), refusal);
        EXPECT_EQ(history.error(), refusal);
        EXPECT_TRUE(refusal.contains(QString::number(CanvasLimits::maxLayers)));
    }
}

// Values the model gives a range (a positive canvas size and resolution, an opacity from 0 to
// 1, selection corners that can be pixels) are refused outside it, never clamped.
TEST(JsonCodecProject, RefusesValuesOutsideTheirRangeNamingWhere)
{
    struct Case {
        const char* place;
        std::function<void(PaintProject&)> change;
        bool readable;
    };
    // The accepted rows mark the edges: a resolution below 1 is fine as long as it is positive,
    // opacity 0 is included, and a selection may start far left of the canvas at -40000.5. The
    // refused ones are finite, so the writer takes them and the range check is the reader's.
    const std::vector<Case> cases{
        {"project.canvasWidth", [](PaintProject& p) { p.canvasWidth = 0; }, false},
        {"project.canvasHeight", [](PaintProject& p) { p.canvasHeight = -50; }, false},
        {"project.resolutionDPI", [](PaintProject& p) { p.resolutionDPI = 0; }, false},
        {"project.resolutionDPI", [](PaintProject& p) { p.resolutionDPI = -72; }, false},
        {"project.resolutionDPI", [](PaintProject& p) { p.resolutionDPI = 0.25; }, true},
        {"project.layers[0].opacity", [](PaintProject& p) { p.layers[0].opacity = 1e308; }, false},
        {"project.layers[1].opacity", [](PaintProject& p) { p.layers[1].opacity = -0.01; }, false},
        {"project.layers[0].opacity", [](PaintProject& p) { p.layers[0].opacity = 0; }, true},
        {"project.pixelSelection.x", [](PaintProject& p) { p.pixelSelection->x = 1e300; }, false},
        {"project.pixelSelection.y", [](PaintProject& p) { p.pixelSelection->y = -1e300; }, false},
        {"project.pixelSelection.width", [](PaintProject& p) { p.pixelSelection->width = 1e300; }, false},
        {"project.pixelSelection.x", [](PaintProject& p) { p.pixelSelection->x = -40000.5; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        PaintProject p = fullProject();
        c.change(p);
        const auto result = JsonCodec::decodeProject(encoded(p));
        ASSERT_EQ(result.ok(), c.readable);
        // An accepted value must come back exactly, so a reader that quietly adjusted it would
        // fail here.
        if (result.ok())
            EXPECT_EQ(*result, p);
        else
            EXPECT_TRUE(result.error().startsWith(QStringLiteral("The value at %1 (").arg(c.place))) << result.error().toStdString();
    }
}

// A URL comes back as the URL that was written, delimiters inside its parts included.
TEST(JsonCodecProject, FileURLsRoundTripUnchanged)
{
    // Here "#" and "%23" within a fragment are different texts: "l:##" and "l:#%23" must each
    // return as written. Decoding or encoding such characters once too often would merge them or
    // move a part's boundary.
    for (const QString& text : {QStringLiteral("l:##"), QStringLiteral("http://host/a#b#c"), QStringLiteral("l:#%23"),
                                QStringLiteral("file:///tmp/a%23b%20c.sablecrest"), QStringLiteral("http://host/a?q=%26&b=#f%20g"),
                                QStringLiteral("http://host/%C3%A9t%C3%A9/[x]"), QStringLiteral("l:a#[]@:")}) {
        SCOPED_TRACE(text.toStdString());
        PaintProject p = fullProject();
        p.fileURL = QUrl(text, QUrl::StrictMode);
        ASSERT_TRUE(p.fileURL->isValid());
        const auto result = JsonCodec::decodeProject(encoded(p));
        ASSERT_TRUE(result.ok()) << result.error().toStdString();
        EXPECT_EQ(result->fileURL, p.fileURL);
        // Compares the printed form as well as the QUrl values.
        EXPECT_EQ(result->fileURL->toString(), p.fileURL->toString());
    }
    // In a local file name # and ? are ordinary characters, and they have to stay in the path
    // instead of starting a fragment or a query.
    PaintProject local = fullProject();
    local.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/#1 été?.sablecrest"));
    const auto read = JsonCodec::decodeProject(encoded(local));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->fileURL->toLocalFile(), QStringLiteral("/home/me/#1 été?.sablecrest"));
}

TEST(JsonCodecProject, RejectsTextThatIsNotAProjectDocument)
{
    // "[]" and "null" are valid JSON but no object. Dropping the last byte of a good project must
    // break it, which also means that the text ends with its closing brace and not with a newline.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("   "),
        QByteArray("{\"id\": "),
        QByteArray("[]"),
        QByteArray("null"),
        QByteArray("{\"title\": NaN}"),
        encoded(fullProject()).chopped(1),
        QByteArray(200000, '[') + QByteArray(200000, ']'), // deep nesting must not exhaust the stack
    };
    for (const QByteArray& input : inputs) {
        const auto result = JsonCodec::decodeProject(input);
        // One of the inputs is 400,000 bytes long, so a failure prints no more than its first 40.
        ASSERT_FALSE(result.ok()) << input.left(40).toStdString();
        EXPECT_TRUE(result.error().startsWith(QStringLiteral("The ")));
    }
}

TEST(JsonCodecHistory, RoundTripsWithEntryKeysSorted)
{
    PaintHistoryState history;
    const PaintProject p = fullProject();
    history.entries.push_back({QUuid::createUuid(), QStringLiteral("New Project"), QStringLiteral("doc.badge.plus"), bareProject()});
    history.entries.push_back({QUuid::createUuid(), QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), p});
    history.selectedIndex = 1;

    const auto bytes = JsonCodec::encodeHistory(history);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    EXPECT_EQ(topLevelKeys(*bytes), QStringList({"entries", "selectedIndex"}));
    // The index is the last key, so no comma follows, and it is written as a plain integer.
    EXPECT_TRUE(bytes->contains("\"selectedIndex\": 1\n"));
    const auto back = JsonCodec::decodeHistory(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(*back, history);
    EXPECT_EQ(*JsonCodec::encodeHistory(*back), *bytes);

    // QJsonObject returns its keys sorted, so this line settles which keys an entry has; the order
    // at the top level was read from the text above.
    const QJsonObject entry = QJsonDocument::fromJson(*bytes).object()["entries"].toArray()[0].toObject();
    EXPECT_EQ(entry.keys(), QStringList({"id", "project", "symbolName", "title"}));
}

TEST(JsonCodecHistory, ReadingRequiresEveryKeyButNotAnIndexWithinTheEntries)
{
    PaintHistoryState history;
    history.entries.push_back({QUuid::createUuid(), QStringLiteral("New Project"), QStringLiteral("doc"), bareProject()});
    history.selectedIndex = 0;
    // Encoded once as the base; the loop below edits a copy of it, so no case sees another's
    // change.
    const QJsonObject good = QJsonDocument::fromJson(*JsonCodec::encodeHistory(history)).object();

    struct Case {
        const char* description;
        std::function<void(QJsonObject&)> change;
        std::optional<int> selectedIndex; // nothing: the read fails
    };
    // An index of 0.5 is refused and not cut to 0. The last two rows hold whole numbers outside a
    // list of one entry, and the reader returns them as they are.
    const Case cases[] = {
        {"no selectedIndex", [](QJsonObject& o) { o.remove("selectedIndex"); }, std::nullopt},
        {"no entries", [](QJsonObject& o) { o.remove("entries"); }, std::nullopt},
        {"text index", [](QJsonObject& o) { o["selectedIndex"] = "0"; }, std::nullopt},
        {"fractional index", [](QJsonObject& o) { o["selectedIndex"] = 0.5; }, std::nullopt},
        {"entry without symbolName",
         [](QJsonObject& o) {
             QJsonArray entries = o["entries"].toArray();
             QJsonObject e = entries[0].toObject();
             e.remove("symbolName");
             entries[0] = e;
             o["entries"] = entries;
         },
         std::nullopt},
        {"index past the entries", [](QJsonObject& o) { o["selectedIndex"] = 5; }, 5},
        {"index -1", [](QJsonObject& o) { o["selectedIndex"] = -1; }, -1},
    };
    for (const Case& c : cases) {
        QJsonObject o = good;
        c.change(o);
        const auto result = JsonCodec::decodeHistory(QJsonDocument(o).toJson());
        ASSERT_EQ(result.ok(), c.selectedIndex.has_value()) << c.description;
        if (result.ok()) {
            EXPECT_EQ(result->selectedIndex, *c.selectedIndex);
            // The range check falls to whoever uses the index: with 5 or -1 against one entry,
            // trimming for recovery yields nothing.
            EXPECT_FALSE(result->trimmedForRecovery(10).has_value()) << c.description;
        }
    }
}

TEST(JsonCodecRecents, RoundTripAsSortedArray)
{
    // The second date is the epoch itself, so a zero timestamp must read as a real date and not as
    // a missing one.
    const std::vector<RecentProject> recents = {
        {QStringLiteral("Art"), QUrl::fromLocalFile(QStringLiteral("/home/me/Art.sablecrest")), utc(1714571107)},
        {QStringLiteral("Ünïcode & co"), QUrl::fromLocalFile(QStringLiteral("/tmp/a b/ü.sablecrest")), utc(0)},
    };
    const auto bytes = JsonCodec::encodeRecentProjects(recents);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    const QByteArray& json = *bytes;
    // Pins the indentation inside an array and the ascending key order within an entry.
    EXPECT_TRUE(json.startsWith("[\n  {\n    \"openedAt\": \"2024-05-01T13:45:07Z\",\n    \"title\": \"Art\",\n    \"url\": "))
        << json.toStdString();
    const auto back = JsonCodec::decodeRecentProjects(json);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(*back, recents);

    const auto empty = JsonCodec::encodeRecentProjects({});
    ASSERT_TRUE(empty.ok());
    // An empty list has no line break between its brackets, and it reads back as an empty list,
    // not as an error.
    EXPECT_EQ(*empty, QByteArray("[]"));
    EXPECT_TRUE(JsonCodec::decodeRecentProjects(*empty)->empty());

    // The second text lacks openedAt, and that one incomplete entry makes the whole list
    // unreadable instead of being skipped.
    for (const char* bad : {"{}", "[{\"title\": \"x\", \"url\": \"file:///x\"}]", "[1]", "not json"})
        EXPECT_FALSE(JsonCodec::decodeRecentProjects(QByteArray(bad)).ok()) << bad;
}

TEST(JsonRecords, EmbedInAnEnclosingDocumentWithSortedUuidMaps)
{
    // How the recovery and settings files use the record blocks: a map keyed by project id.
    std::map<QUuid, PaintProject> projects;
    for (int i = 0; i < 5; ++i) {
        PaintProject p = bareProject();
        p.id = QUuid::createUuid();
        projects[p.id] = p;
    }
    JsonWriter w(QStringLiteral("session"));
    w.beginObject();
    w.key("color");
    JsonCodec::writeColor(w, ColorValue{0.25, 0.5, 0.75, 1});
    w.key("projects").beginObject();
    // The order comes from sortedUuidKeys and not from walking the map. Each id returned is
    // already in the map, so the subscript below finds its project and inserts nothing.
    for (const QUuid& id : sortedUuidKeys(projects)) {
        w.key(QString::fromLatin1(JsonText::uuidText(id)));
        JsonCodec::writeProject(w, projects[id]);
    }
    w.endObject();
    w.endObject();
    const auto bytes = w.finish();
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();

    // The callback builds the result from the parsed tree and can return any type it needs, here a
    // pair; a failure in one of the nested readers would show up in the returned result.
    const auto read = readJson(*bytes, QStringLiteral("session"), [](const JsonValue& root) {
        std::map<QUuid, PaintProject> back;
        root["projects"].forEachMember([&](const QString& key, const JsonValue& value) {
            back[QUuid::fromString(key)] = JsonCodec::readProject(value);
        });
        return std::make_pair(JsonCodec::readColor(root["color"]), back);
    });
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->first, (ColorValue{0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(read->second, projects);

    // A failure deep inside names the map key it happened under.
    QByteArray broken = *bytes;
    // Changes the last letter's case in all five projects. The altered key is unknown and so
    // ignored, which leaves the required one missing.
    broken.replace("\"selectedLayerID\"", "\"selectedLayerId\"");
    const auto failed = readJson(broken, QStringLiteral("session"), [](const JsonValue& root) {
        root["projects"].forEachMember([](const QString&, const JsonValue& value) { JsonCodec::readProject(value); });
        return 0;
    });
    ASSERT_FALSE(failed.ok());
    // The expected text ends at the dot because the random project id comes next in the path;
    // "session" is the name that was passed to readJson.
    EXPECT_TRUE(failed.error().startsWith(QStringLiteral("The required key \"selectedLayerID\" is missing in session.projects.")))
        << failed.error().toStdString();
}
