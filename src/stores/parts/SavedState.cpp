/*
 * Tells whether a project differs from its last recorded fingerprint, and remembers the answer so
 * that repeated questions are cheap. record and replaceAll change the fingerprints without
 * touching the remembered answers; each answer carries the fingerprint it was given against and is
 * passed over when that is no longer the current one.
 */
#include "stores/parts/SavedState.h"

#include <algorithm>

namespace {

// Two missing fingerprints count as the same, a single missing one as different.
bool sameFingerprint(const std::optional<ProjectFingerprint>& a, const std::optional<ProjectFingerprint>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->sharesStateWith(*b);
}

}

std::optional<QByteArray> SavedState::fingerprint(const PaintProject& project)
{
    const std::optional<ProjectFingerprint> made = ProjectFingerprint::of(project);
    return made ? std::optional<QByteArray>(made->bytes()) : std::nullopt;
}

void SavedState::record(const PaintProject& project)
{
    if (std::optional<ProjectFingerprint> made = ProjectFingerprint::of(project))
        fingerprints_.insert_or_assign(project.id, std::move(*made));
}

bool SavedState::isUnsaved(const PaintProject& project) const
{
    if (!project.fileURL)
        return true;
    const auto found = fingerprints_.find(project.id);
    const std::optional<ProjectFingerprint> stored
        = found == fingerprints_.end() ? std::nullopt : std::optional<ProjectFingerprint>(found->second);

    // A remembered answer serves only for the same fingerprint and an equal project. One given
    // while bytes were still to be made serves until they are made; then the comparison runs
    // again.
    const auto cached = answers_.find(project.id);
    if (cached != answers_.end() && sameFingerprint(cached->second.storedFingerprint, stored)
        && cached->second.project == project
        && (cached->second.bytesWereMade || !ProjectFingerprint::bytesAreMade(project)))
        return cached->second.unsaved;

    // Looked at before comparing: bytes made during the comparison leave the answer to be given
    // again.
    const bool bytesWereMade = ProjectFingerprint::bytesAreMade(project);
    // Without a stored fingerprint only a project that cannot be encoded (no fingerprint
    // either) counts as saved.
    const bool unsaved = stored ? !stored->matches(project) : ProjectFingerprint::of(project).has_value();
    answers_.insert_or_assign(project.id, Answer{project, stored, unsaved, bytesWereMade});
    return unsaved;
}

// An answer found through `same` is not remembered, because isUnsaved may answer otherwise for the
// same project while bytes are still to be made.
bool SavedState::isUnsavedNow(const PaintProject& project, const ProjectFingerprint::SamePixels& same) const
{
    if (!project.fileURL)
        return true;
    if (ProjectFingerprint::bytesAreMade(project))
        return isUnsaved(project);
    const auto found = fingerprints_.find(project.id);
    if (found == fingerprints_.end())
        return ProjectFingerprint::of(project).has_value();
    return !found->second.matches(project, same);
}

bool SavedState::awaitsBytes() const
{
    return std::any_of(answers_.begin(), answers_.end(),
                       [](const auto& answer) { return !answer.second.bytesWereMade; });
}

void SavedState::forget(const QUuid& projectID)
{
    // Both maps are cleared together, so a project coming back under this ID starts with neither
    // fingerprint nor answer.
    fingerprints_.erase(projectID);
    answers_.erase(projectID);
}
