#pragma once

#include "models/PaintProject.h"
#include "models/codecs/ProjectFingerprint.h"

#include <QByteArray>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>

// What each open project looked like when it was last saved or opened, as a fingerprint of its
// content, and whether it differs now. A project without a file is always unsaved.
class SavedState {
public:
    // The bytes that decide whether a project is saved: its JSON with the file URL cleared
    // and the modification date at the start of 1970, without the selection when its file is
    // an image (ProjectFingerprint). Nothing when it cannot be encoded.
    static std::optional<QByteArray> fingerprint(const PaintProject& project);

    // Each one writes its bytes only when asked for them (the recovery writer does, off the
    // UI thread); until then it holds the saved project, sharing its PNG buffers.
    const std::map<QUuid, ProjectFingerprint>& fingerprints() const { return fingerprints_; }
    // Takes the project as saved; one that cannot be encoded leaves the last fingerprint.
    void record(const PaintProject& project);
    // The fingerprint comparison, made without encoding the project (ProjectFingerprint), and
    // without waiting for bytes still to be made: a PNG made later counts as a change until then.
    bool isUnsaved(const PaintProject& project) const;
    // As isUnsaved, for a question whose answer matters now, as on closing or quitting, and without
    // waiting for bytes still to be made: a PNG whose bytes are still to be made is the saved one
    // when `same` finds their pixels the same (what the file holds, then, is what is shown).
    bool isUnsavedNow(const PaintProject& project, const ProjectFingerprint::SamePixels& same) const;
    // Whether an answer was given while some PNG of its project was still to be made: asked again
    // once the bytes are made, it may say otherwise.
    bool awaitsBytes() const;
    void forget(const QUuid& projectID);
    void replaceAll(std::map<QUuid, ProjectFingerprint> fingerprints) { fingerprints_ = std::move(fingerprints); }

private:
    std::map<QUuid, ProjectFingerprint> fingerprints_;
    // The last answer of isUnsaved per project, so a tab bar asking on every repaint compares
    // nothing at all while the project stays the same value (layers compare their PNG buffers
    // by pointer first). An answer holds only for the fingerprint it was given against; a newly
    // recorded one, even of equal bytes, is another. An answer given before every PNG of the
    // project was made holds only until they are: until then one of them compared as different.
    struct Answer {
        PaintProject project;
        std::optional<ProjectFingerprint> storedFingerprint;
        bool unsaved = true;
        bool bytesWereMade = true;
    };
    mutable std::map<QUuid, Answer> answers_;
};
