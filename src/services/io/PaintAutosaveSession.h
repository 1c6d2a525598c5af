#pragma once

#include "models/PaintHistory.h"
#include "models/codecs/ProjectFingerprint.h"
#include "models/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

class QIODevice;

// The content of the recovery file: the open projects in tab order, the active one, the
// saved-state fingerprints and the trimmed undo histories.
struct PaintAutosaveSession {
    std::vector<PaintProject> projects;
    std::optional<QUuid> activeProjectID;
    std::map<QUuid, ProjectFingerprint> savedProjectFingerprints;
    std::map<QUuid, PaintHistoryState> histories;
    QDateTime savedAt;

    friend bool operator==(const PaintAutosaveSession&, const PaintAutosaveSession&) = default;
};

namespace PaintAutosaveSessionCodec {

// Writes the pretty-printed JSON (sorted keys; the two maps as objects keyed by the upper-case
// project id) straight to the device, each PNG's pieces as they are held. Fails on a number
// that is not finite or a write error.
Status encode(const PaintAutosaveSession& session, QIODevice& device);

// "projects" is required; a missing active id means none, missing maps read as empty and a
// missing "savedAt" as now. Any other fault anywhere fails the whole read. A project or
// history snapshot larger than the canvas cap is refused.
Result<PaintAutosaveSession> decode(QByteArray json);

}
