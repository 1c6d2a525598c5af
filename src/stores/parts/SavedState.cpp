#include "stores/parts/SavedState.h"

#include "models/codecs/JsonCodec.h"

namespace {

// Same buffer, not merely equal bytes: a fingerprint that was replaced is a new buffer.
bool sameFingerprint(const QByteArray& a, const QByteArray& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

}

std::optional<QByteArray> SavedState::fingerprint(const PaintProject& project)
{
    PaintProject neutral = project;
    neutral.fileURL.reset();
    neutral.lastModified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return JsonCodec::encodeProject(neutral).toOptional();
}

void SavedState::record(const PaintProject& project)
{
    if (std::optional<QByteArray> encoded = fingerprint(project))
        fingerprints_[project.id] = std::move(*encoded);
}

bool SavedState::isUnsaved(const PaintProject& project) const
{
    if (!project.fileURL)
        return true;
    const auto stored = fingerprints_.find(project.id);
    const QByteArray storedFingerprint = stored == fingerprints_.end() ? QByteArray() : stored->second;

    const auto cached = answers_.find(project.id);
    if (cached != answers_.end() && sameFingerprint(cached->second.storedFingerprint, storedFingerprint)
        && cached->second.project == project)
        return cached->second.unsaved;

    const std::optional<QByteArray> current = fingerprint(project);
    const bool hasStored = stored != fingerprints_.end();
    bool unsaved = true;
    if (!current && !hasStored)
        unsaved = false;
    else if (current && hasStored)
        unsaved = *current != storedFingerprint;
    answers_[project.id] = Answer{project, storedFingerprint, unsaved};
    return unsaved;
}

void SavedState::forget(const QUuid& projectID)
{
    fingerprints_.erase(projectID);
    answers_.erase(projectID);
}
