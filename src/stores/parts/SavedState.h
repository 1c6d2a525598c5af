#pragma once

#include "models/PaintProject.h"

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
    // and the modification date at the start of 1970. Nothing when it cannot be encoded.
    static std::optional<QByteArray> fingerprint(const PaintProject& project);

    const std::map<QUuid, QByteArray>& fingerprints() const { return fingerprints_; }
    // Takes the project as saved; one that cannot be encoded leaves the last fingerprint.
    void record(const PaintProject& project);
    bool isUnsaved(const PaintProject& project) const;
    void forget(const QUuid& projectID);
    void replaceAll(std::map<QUuid, QByteArray> fingerprints) { fingerprints_ = std::move(fingerprints); }

private:
    std::map<QUuid, QByteArray> fingerprints_;
    // The last answer of isUnsaved per project, so a tab bar asking on every repaint never
    // encodes a whole project: layers compare their PNG buffers by pointer first. An answer
    // holds only for the fingerprint buffer it was given against; a newly recorded one, even
    // of equal bytes, is a new buffer.
    struct Answer {
        PaintProject project;
        QByteArray storedFingerprint;
        bool unsaved = true;
    };
    mutable std::map<QUuid, Answer> answers_;
};
