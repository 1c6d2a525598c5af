#pragma once

#include "services/io/PaintAutosaveSession.h"
#include "services/io/RecoveryFileClaim.h"

#include <QString>

#include <optional>
#include <vector>

// The store's recovery files: its own, which it alone writes while it lives, and the files of
// programs that ended without a quit whose work it has restored. Those stay on the disk, claimed,
// until that work is in its own file, so that a crash in between loses nothing and no program
// starting meanwhile restores them a second time.
class RecoveryFiles {
public:
    // With persistence on, claims the file of the lowest free number; when no lock can be made
    // (a folder that cannot be written), the first program's file is this one's, as it was before
    // programs could run side by side.
    explicit RecoveryFiles(bool persistenceEnabled);

    QString folder() const { return folder_; }
    QString fileName() const;
    QString path() const;

    // Files of programs that have ended, claimed for this one to restore; none without a claim
    // of its own.
    std::vector<RecoveryFileClaim> claimLeftBehind() const;
    // Keeps the claim of a file whose work this program has restored.
    void takeOver(RecoveryFileClaim claim) { takenOver_.push_back(std::move(claim)); }
    bool hasTakenOver() const { return !takenOver_.empty(); }
    // This program's own file holds their work now: the files taken over go.
    void removeTakenOver();
    // A normal quit: this program's own file goes too.
    void removeAll();

    // The sessions of several programs as one, the first one's active project active: every
    // project in their order (one that an earlier session holds exactly the same is left out),
    // the histories and fingerprints of an id as the first session that has it holds them.
    static PaintAutosaveSession merged(std::vector<PaintAutosaveSession> sessions);

private:
    QString folder_;
    std::optional<RecoveryFileClaim> own_;
    std::vector<RecoveryFileClaim> takenOver_;
};
