#pragma once

#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"
#include "models/PaintHistory.h"
#include "models/PaintProject.h"
#include "models/Result.h"
#include "support/ColorValue.h"

#include <QByteArray>

class QIODevice;

#include <vector>

// The JSON form of the document model: project files, histories, recent projects and the
// records the settings and recovery files are made of. One configuration for everything the
// program writes: pretty-printed UTF-8, keys sorted, dates ISO 8601 UTC in whole seconds,
// PNG bytes as standard Base64, upper-case UUIDs, absolute URL text, absent optionals left out
// (never null). Equal values encode to identical bytes, which saved-state fingerprints rely on.
//
// Reading ignores unknown keys and fails on a missing required key or a wrong type, naming the
// key and where it is. The only defaults are a missing or null "resolutionDPI" (96) and
// "isCanvasSelected" (false). A canvas past CanvasLimits, or more layers than it allows, is
// refused, since every reader here takes files from outside.
namespace JsonCodec {

// Whole documents.
Result<QByteArray> encodeProject(const PaintProject& project);
// The same bytes streamed to the device as they are made, each PNG's Base64 straight from its
// pieces: a photo's project text is tens of megabytes that need not be held at once. A Failure
// describes the first value that could not be encoded or the write that fell short.
Status encodeProject(const PaintProject& project, QIODevice& device);
// Bytes handed over with std::move (and read with jsonScanPadding) are parsed in place.
Result<PaintProject> decodeProject(QByteArray json);
Result<QByteArray> encodeHistory(const PaintHistoryState& history);
Result<PaintHistoryState> decodeHistory(const QByteArray& json);
Result<QByteArray> encodeRecentProjects(const std::vector<RecentProject>& recents);
Result<std::vector<RecentProject>> decodeRecentProjects(const QByteArray& json);
Result<QByteArray> encodeColor(const ColorValue& color);
Result<ColorValue> decodeColor(const QByteArray& json);

// Records inside an enclosing document: each writes one JSON object at the writer's current
// position (after a key or as an array element) and each reader takes the value holding one.
void writeProject(JsonWriter& writer, const PaintProject& project);
void writeLayer(JsonWriter& writer, const PaintLayer& layer);
void writePixelSelection(JsonWriter& writer, const PixelSelection& selection);
void writeFloatingSelection(JsonWriter& writer, const FloatingPixelSelection& selection);
void writeColor(JsonWriter& writer, const ColorValue& color);
void writePoint(JsonWriter& writer, const CanvasPoint& point);
void writeHistoryEntry(JsonWriter& writer, const PaintHistoryEntry& entry);
void writeHistory(JsonWriter& writer, const PaintHistoryState& history);
void writeRecentProject(JsonWriter& writer, const RecentProject& recent);

PaintProject readProject(const JsonValue& value);
PaintLayer readLayer(const JsonValue& value);
PixelSelection readPixelSelection(const JsonValue& value);
FloatingPixelSelection readFloatingSelection(const JsonValue& value);
ColorValue readColor(const JsonValue& value);
CanvasPoint readPoint(const JsonValue& value);
PaintHistoryEntry readHistoryEntry(const JsonValue& value);
PaintHistoryState readHistory(const JsonValue& value);
RecentProject readRecentProject(const JsonValue& value);

// About how many bytes a record's JSON takes (its Base64 dominates), for sizing a JsonWriter
// so that a document with large layers is written without regrowing its buffer.
qsizetype estimatedSize(const PaintProject& project);
qsizetype estimatedSize(const PaintHistoryState& history);

}
