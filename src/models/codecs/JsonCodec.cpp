/*
 * Turns projects, their undo history, the recent projects and colors into JSON and back. The
 * record writers and readers nest as the data does: history calls entry, entry calls project,
 * project calls layers and selections. The functions at the end wrap them into whole documents,
 * handing a JsonWriter or readJson the document's name and the root record. Readers do not return
 * errors themselves; they mark the JsonValue as failed and go on, and the failure comes out in the
 * Result. Range and size checks sit in the readers, so the limits hold for a project inside a
 * history as well as for one on its own.
 */
#include "models/codecs/JsonCodec.h"

#include "models/codecs/Base64.h"
#include "models/CanvasLimits.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* projectDocumentName = "project";
// A streamed document's text goes out in slices of about this size.
constexpr qsizetype streamedBufferSize = qsizetype(1) << 20;

// Key, then value: keeps the record writers below in the one order the files use.
void writeBytes(JsonWriter& w, std::string_view key, const PngData& png) { w.key(key).bytes(png); }

// Length of the Base64 text alone, 0 without an image. Only the byte count is needed, so nothing
// is encoded here.
qsizetype estimatedPngSize(const std::optional<PngData>& png)
{
    return png ? qsizetype(Base64::encodedSize(size_t(png->size()))) : 0;
}

// Every reader of these records takes files from outside: a canvas or floating pixels past
// the size cap would make the raster engine allocate without bound.
void refuseOversize(const JsonValue& value, double width, double height)
{
    // After an earlier failure the sizes may not be real values, so they are not judged and no
    // second refusal is added.
    if (value.failed())
        return;
    if (const std::optional<QString> refusal = CanvasLimits::refusal(width, height))
        value.fail(*refusal);
}

// Selection corners farther out than this cannot be pixels of any canvas, and the raster
// engine's whole-pixel arithmetic on them would overflow.
constexpr double farthestCoordinate = double(1 << 30);

// The document model gives these values a meaning only within a range; a file holding others
// was not written by this program, and clamping them would show something it never held.
double positiveNumber(const JsonValue& v)
{
    // Written as !(number > 0) rather than number <= 0 so that a NaN is refused too. The number is
    // returned even after a failure, and the caller carries on with it.
    const double number = v.toNumber();
    if (!v.failed() && !(number > 0))
        v.failHere(QStringLiteral("(%1) is not a positive number").arg(number));
    return number;
}

// Both ends are allowed: 0 and 1 pass, 1.01 fails, and a NaN fails because both comparisons are
// false for it.
double fraction(const JsonValue& v)
{
    const double number = v.toNumber();
    if (!v.failed() && !(number >= 0 && number <= 1))
        v.failHere(QStringLiteral("(%1) is not between 0 and 1").arg(number));
    return number;
}

double coordinate(const JsonValue& v)
{
    const double number = v.toNumber();
    // The limit is 1073741824 in either direction and is itself accepted. The negated comparison
    // also catches a NaN.
    if (!v.failed() && !(std::abs(number) <= farthestCoordinate))
        v.failHere(QStringLiteral("(%1) is too far outside any canvas").arg(number));
    return number;
}

}

namespace JsonCodec {

// Writers: keys in ascending byte order, optional fields without a value left out.

void writePoint(JsonWriter& w, const CanvasPoint& point)
{
    w.beginObject();
    w.key("x").number(point.x);
    w.key("y").number(point.y);
    w.endObject();
}

void writeColor(JsonWriter& w, const ColorValue& color)
{
    // The order is that of the key names, not of the color channels; readColor looks the fields up
    // by name and does not depend on it.
    w.beginObject();
    w.key("alpha").number(color.alpha);
    w.key("blue").number(color.blue);
    w.key("green").number(color.green);
    w.key("red").number(color.red);
    w.endObject();
}

void writeLayer(JsonWriter& w, const PaintLayer& layer)
{
    w.beginObject();
    // A layer without a bitmap gets no key at all, which readLayer turns back into an empty
    // optional.
    if (layer.bitmapPNGData)
        writeBytes(w, "bitmapPNGData", *layer.bitmapPNGData);
    w.key("id").uuid(layer.id);
    w.key("isLocked").boolean(layer.isLocked);
    w.key("isVisible").boolean(layer.isVisible);
    w.key("name").string(layer.name);
    w.key("opacity").number(layer.opacity);
    w.endObject();
}

void writePixelSelection(JsonWriter& w, const PixelSelection& selection)
{
    w.beginObject();
    w.key("height").number(selection.height);
    // The optional mask has its place between height and width; writing it after the loose numbers
    // would break the key order.
    if (selection.maskPNGData)
        writeBytes(w, "maskPNGData", *selection.maskPNGData);
    w.key("width").number(selection.width);
    w.key("x").number(selection.x);
    w.key("y").number(selection.y);
    w.endObject();
}

void writeFloatingSelection(JsonWriter& w, const FloatingPixelSelection& selection)
{
    w.beginObject();
    w.key("height").number(selection.height);
    w.key("layerID").uuid(selection.layerID);
    writeBytes(w, "pngData", selection.pngData);
    w.key("width").number(selection.width);
    w.endObject();
}

void writeProject(JsonWriter& w, const PaintProject& project)
{
    // A new field belongs at its sorted place here, not at the end, and needs its counterpart in
    // readProject. If older files lack it, the reader has to take it as optional with a default,
    // as it does for resolutionDPI.
    w.beginObject();
    w.key("canvasHeight").number(project.canvasHeight);
    w.key("canvasWidth").number(project.canvasWidth);
    if (project.fileURL)
        w.key("fileURL").url(*project.fileURL);
    if (project.floatingSelection) {
        // The key goes out first and the nested writer then supplies its value, so nothing may be
        // written between these two calls.
        w.key("floatingSelection");
        writeFloatingSelection(w, *project.floatingSelection);
    }
    w.key("id").uuid(project.id);
    w.key("isCanvasSelected").boolean(project.isCanvasSelected);
    w.key("lastModified").date(project.lastModified);
    // Written even when there are no layers, since readProject expects the array to be there.
    w.key("layers").beginArray();
    for (const PaintLayer& layer : project.layers)
        writeLayer(w, layer);
    w.endArray();
    if (project.pixelSelection) {
        w.key("pixelSelection");
        writePixelSelection(w, *project.pixelSelection);
    }
    w.key("resolutionDPI").number(project.resolutionDPI);
    w.key("selectedLayerID").uuid(project.selectedLayerID);
    w.key("title").string(project.title);
    w.endObject();
}

void writeHistoryEntry(JsonWriter& w, const PaintHistoryEntry& entry)
{
    w.beginObject();
    w.key("id").uuid(entry.id);
    w.key("project");
    // A history entry holds a complete project, layer bitmaps included, so a history grows with
    // the number of entries times the size of the project.
    writeProject(w, entry.project);
    w.key("symbolName").string(entry.symbolName);
    w.key("title").string(entry.title);
    w.endObject();
}

void writeHistory(JsonWriter& w, const PaintHistoryState& history)
{
    w.beginObject();
    w.key("entries").beginArray();
    for (const PaintHistoryEntry& entry : history.entries)
        writeHistoryEntry(w, entry);
    w.endArray();
    w.key("selectedIndex").integer(history.selectedIndex);
    w.endObject();
}

void writeRecentProject(JsonWriter& w, const RecentProject& recent)
{
    w.beginObject();
    w.key("openedAt").date(recent.openedAt);
    w.key("title").string(recent.title);
    w.key("url").url(recent.url);
    w.endObject();
}

// Readers: required fields fail the read when missing; optional ones read as absent when
// missing or null.

CanvasPoint readPoint(const JsonValue& v) { return CanvasPoint{v["x"].toNumber(), v["y"].toNumber()}; }

ColorValue readColor(const JsonValue& v)
{
    // The values are passed by position, red first and alpha last, so this line depends on the
    // order of the members of ColorValue.
    return ColorValue{v["red"].toNumber(), v["green"].toNumber(), v["blue"].toNumber(), v["alpha"].toNumber()};
}

PaintLayer readLayer(const JsonValue& v)
{
    PaintLayer layer;
    layer.id = v["id"].toUuid();
    layer.name = v["name"].toString();
    layer.isVisible = v["isVisible"].toBool();
    layer.isLocked = v["isLocked"].toBool();
    layer.opacity = fraction(v["opacity"]);
    // A missing or null bitmap leaves the layer without one. The decoded bytes are moved, as they
    // can be large.
    if (auto png = v["bitmapPNGData"].optionalBytes())
        layer.bitmapPNGData = PngData(std::move(*png));
    return layer;
}

PixelSelection readPixelSelection(const JsonValue& v)
{
    PixelSelection selection;
    selection.x = coordinate(v["x"]);
    selection.y = coordinate(v["y"]);
    // Width and height go through the same limit as the corner, because they enter the same
    // whole-pixel arithmetic.
    selection.width = coordinate(v["width"]);
    selection.height = coordinate(v["height"]);
    if (auto mask = v["maskPNGData"].optionalBytes())
        selection.maskPNGData = PngData(std::move(*mask));
    return selection;
}

FloatingPixelSelection readFloatingSelection(const JsonValue& v)
{
    FloatingPixelSelection selection;
    // Required here, unlike a selection's mask: floating pixels without an image fail the read.
    selection.pngData = PngData(v["pngData"].toBytes());
    selection.width = v["width"].toNumber();
    selection.height = v["height"].toNumber();
    selection.layerID = v["layerID"].toUuid();
    // Needs both sizes, so it comes after they are read, and it marks the whole record rather than
    // one field.
    refuseOversize(v, selection.width, selection.height);
    return selection;
}

PaintProject readProject(const JsonValue& v)
{
    PaintProject project;
    project.id = v["id"].toUuid();
    project.title = v["title"].toString();
    project.fileURL = v["fileURL"].optionalUrl();
    project.canvasWidth = positiveNumber(v["canvasWidth"]);
    project.canvasHeight = positiveNumber(v["canvasHeight"]);
    // A canvas size that is zero or negative has already failed above, and refuseOversize then
    // leaves that first message in place.
    refuseOversize(v, project.canvasWidth, project.canvasHeight);
    // The two fields older files may lack.
    project.resolutionDPI = v["resolutionDPI"].optional(positiveNumber).value_or(96);
    project.selectedLayerID = v["selectedLayerID"].toUuid();
    project.isCanvasSelected = v["isCanvasSelected"].optionalBool().value_or(false);
    // The nested reader runs only when the field has a value; a failure inside it is still a
    // failure of the project, not an absent selection.
    project.pixelSelection = v["pixelSelection"].optional(readPixelSelection);
    project.floatingSelection = v["floatingSelection"].optional(readFloatingSelection);
    // The layers are counted before any is read, so a file with too many is refused without
    // decoding their bitmaps. A value that is not an array has no count to check and is left to
    // toArray.
    const JsonValue layers = v["layers"];
    const std::optional<QString> tooMany =
        layers.isArray() ? CanvasLimits::layerCountRefusal(layers.arraySize()) : std::nullopt;
    if (tooMany && !v.failed())
        v.fail(*tooMany);
    else
        project.layers = layers.toArray(readLayer);
    project.lastModified = v["lastModified"].toDate();
    return project;
}

PaintHistoryEntry readHistoryEntry(const JsonValue& v)
{
    PaintHistoryEntry entry;
    entry.id = v["id"].toUuid();
    entry.title = v["title"].toString();
    entry.symbolName = v["symbolName"].toString();
    entry.project = readProject(v["project"]);
    return entry;
}

PaintHistoryState readHistory(const JsonValue& v)
{
    PaintHistoryState history;
    // Entries pass through readProject, so one project that breaks a limit fails the whole
    // history.
    history.entries = v["entries"].toArray(readHistoryEntry);
    // Not checked against the entries: trimming answers nothing for an index outside them.
    history.selectedIndex = v["selectedIndex"].toInt();
    return history;
}

RecentProject readRecentProject(const JsonValue& v)
{
    RecentProject recent;
    recent.title = v["title"].toString();
    recent.url = v["url"].toUrl();
    recent.openedAt = v["openedAt"].toDate();
    return recent;
}

// Only the images are measured; names, titles and addresses are covered by the flat amounts, so
// this is an estimate and not an upper bound. One layer with a 3000-byte PNG gives 1024 + 256 +
// 4000 = 5280.
qsizetype estimatedSize(const PaintProject& project)
{
    qsizetype size = 1024;
    for (const PaintLayer& layer : project.layers)
        size += 256 + estimatedPngSize(layer.bitmapPNGData);
    if (project.pixelSelection)
        size += 256 + estimatedPngSize(project.pixelSelection->maskPNGData);
    if (project.floatingSelection)
        size += 256 + estimatedPngSize(project.floatingSelection->pngData);
    return size;
}

qsizetype estimatedSize(const PaintHistoryState& history)
{
    // Two entries with projects that hold no layers or selections give 256 + 2 * (256 + 1024) =
    // 2816.
    qsizetype size = 256;
    for (const PaintHistoryEntry& entry : history.entries)
        size += 256 + estimatedSize(entry.project);
    return size;
}

// Whole documents.

Result<QByteArray> encodeProject(const PaintProject& project)
{
    JsonWriter w(QString::fromLatin1(projectDocumentName), estimatedSize(project));
    writeProject(w, project);
    return w.finish();
}

Status encodeProject(const PaintProject& project, QIODevice& device)
{
    // A small project asks for its own estimated size, a large one for no more than 1 MiB, so the
    // buffer asked for does not grow with the project.
    JsonWriter w(QString::fromLatin1(projectDocumentName), std::min(estimatedSize(project), streamedBufferSize));
    // The device has to be set before writeProject, or the text would not go out while it is being
    // written.
    w.setOutput(&device);
    writeProject(w, project);
    // Only success or failure of finish matters here; its bytes are not used. When it fails, part
    // of the document may already be in the device.
    const Result<QByteArray> rest = w.finish();
    if (!rest)
        return rest.failure();
    return Done{};
}

Result<PaintProject> decodeProject(QByteArray json)
{
    // The text is taken by value and moved on, so a caller done with its buffer can hand it over.
    return readJson(std::move(json), QString::fromLatin1(projectDocumentName), readProject);
}

Result<QByteArray> encodeHistory(const PaintHistoryState& history)
{
    JsonWriter w(QStringLiteral("history"), estimatedSize(history));
    writeHistory(w, history);
    return w.finish();
}

Result<PaintHistoryState> decodeHistory(const QByteArray& json)
{
    return readJson(json, QStringLiteral("history"), readHistory);
}

Result<QByteArray> encodeRecentProjects(const std::vector<RecentProject>& recents)
{
    JsonWriter w(QStringLiteral("recent projects"));
    // The root is an array, not an object, which is why decodeRecentProjects needs a small
    // function that applies readRecentProject to its elements.
    w.beginArray();
    for (const RecentProject& recent : recents)
        writeRecentProject(w, recent);
    w.endArray();
    return w.finish();
}

Result<std::vector<RecentProject>> decodeRecentProjects(const QByteArray& json)
{
    return readJson(json, QStringLiteral("recent projects"),
                    [](const JsonValue& root) { return root.toArray(readRecentProject); });
}

Result<QByteArray> encodeColor(const ColorValue& color)
{
    JsonWriter w(QStringLiteral("color"));
    writeColor(w, color);
    return w.finish();
}

Result<ColorValue> decodeColor(const QByteArray& json)
{
    return readJson(json, QStringLiteral("color"), readColor);
}

}
