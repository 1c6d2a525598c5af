/*
 * Writes an autosave session as JSON and reads it back. encode() streams the members to the device
 * in alphabetical key order, so a new member has to be placed by its name. decode() looks members
 * up by name and rebuilds the two maps keyed by project id through readMap(). Faults in the JSON
 * are marked on the value with failHere(), while the callbacks go on to return ordinary values.
 */
#include "services/io/PaintAutosaveSession.h"

#include "models/codecs/JsonCodec.h"
#include "models/codecs/JsonText.h"

#include <QIODevice>

namespace {

constexpr const char* documentName = "recovery file";

// Object members keyed by project id: the upper-case id text must be a valid UUID.
template <typename Map, typename Read>
Map readMap(const JsonValue& value, Read read)
{
    Map map;
    if (value.isAbsent())
        return map;
    value.forEachMember([&](const QString& key, const JsonValue& member) {
        const QByteArray utf8 = key.toUtf8();
        // The view borrows its characters from utf8, so the byte array has to stay a named local.
        const std::optional<QUuid> id = JsonText::parseUuid(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (!id) {
            member.failHere(QStringLiteral("has a key that is not a project id"));
            // Leaves only this callback: the member is skipped unread, and the mark from
            // failHere() carries the fault.
            return;
        }
        // When two keys parse to the same id, the later member wins.
        map.insert_or_assign(*id, read(member));
    });
    return map;
}

}

namespace PaintAutosaveSessionCodec {

Status encode(const PaintAutosaveSession& session, QIODevice& device)
{
    // Streamed to the device: the text of a session at its budget is about 256 MiB.
    JsonWriter w(QString::fromLatin1(documentName), qsizetype(1) << 20);
    w.setOutput(&device);
    w.beginObject();
    // Left out when no project is active; decode() reads the missing key as none.
    if (session.activeProjectID)
        w.key("activeProjectID").uuid(*session.activeProjectID);
    w.key("histories").beginObject();
    for (const QUuid& id : sortedUuidKeys(session.histories)) {
        w.key(QString::fromLatin1(JsonText::uuidText(id)));
        JsonCodec::writeHistory(w, session.histories.at(id));
    }
    w.endObject();
    w.key("projects").beginArray();
    for (const PaintProject& project : session.projects)
        JsonCodec::writeProject(w, project);
    w.endArray();
    w.key("savedAt").date(session.savedAt);
    w.key("savedProjectFingerprints").beginObject();
    for (const QUuid& id : sortedUuidKeys(session.savedProjectFingerprints)) {
        w.key(QString::fromLatin1(JsonText::uuidText(id)));
        // Made here, off the UI thread, as they are written.
        const ProjectFingerprint& fingerprint = session.savedProjectFingerprints.at(id);
        w.bytes([&fingerprint](QIODevice& device) { return fingerprint.writeTo(device); });
    }
    w.endObject();
    w.endObject();
    // The one place where the writer's outcome is checked, so a failure in any step above has to
    // surface here.
    const Result<QByteArray> rest = w.finish();
    if (!rest)
        return rest.failure();
    return Done{};
}

Result<PaintAutosaveSession> decode(QByteArray json)
{
    return readJson(std::move(json), QString::fromLatin1(documentName), [](const JsonValue& root) {
        PaintAutosaveSession session;
        if (!root.isObject()) {
            root.failHere(QStringLiteral("is not an object"));
            return session;
        }
        session.projects = root["projects"].toArray(JsonCodec::readProject);
        session.activeProjectID = root["activeProjectID"].optional([](const JsonValue& v) { return v.toUuid(); });
        session.savedProjectFingerprints
            = readMap<std::map<QUuid, ProjectFingerprint>>(root["savedProjectFingerprints"], [](const JsonValue& v) {
                  return ProjectFingerprint(v.toBytes());
              });
        session.histories = readMap<std::map<QUuid, PaintHistoryState>>(root["histories"], JsonCodec::readHistory);
        // Without a stored time each decode takes the current one, so two reads of the same text
        // can compare unequal.
        session.savedAt = root["savedAt"].optional([](const JsonValue& v) { return v.toDate(); })
                              .value_or(QDateTime::currentDateTimeUtc());
        return session;
    });
}

}
