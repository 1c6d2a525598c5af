#pragma once

#include "models/PaintHistory.h"
#include "models/PaintProject.h"
#include "models/codecs/ProjectFingerprint.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The undo history of every open project: full snapshots, one of them selected. Recording
// drops the steps after the selected one; while a snapshot is being put back nothing is
// recorded, so views reacting to it never make it a step of its own.
class ProjectHistories {
public:
    const std::map<QUuid, PaintHistoryState>& all() const { return histories_; }
    PaintHistoryState of(const QUuid& projectID) const;

    enum class Recorded {
        ignored,   // a snapshot is being put back
        unchanged, // the project equals the selected step; only the redo steps went
        appended,
    };
    Recorded record(const QUuid& projectID, const QString& title, const QString& symbolName,
                    const PaintProject& project);

    // The step undo or redo goes to; nothing at either end or for an unknown project.
    std::optional<QUuid> undoTarget(const QUuid& projectID) const;
    std::optional<QUuid> redoTarget(const QUuid& projectID) const;
    // Where the entry stands in the project's history.
    std::optional<int> entryIndex(const QUuid& projectID, const QUuid& entryID) const;
    // The entry's snapshot as it comes back: whole, but with the project's identity and its
    // current file, so undoing past a Save As never binds the project to its old file again.
    PaintProject snapshotToRestore(const QUuid& projectID, int entryIndex, const PaintProject& current) const;
    void select(const QUuid& projectID, int entryIndex);

    // True while it lives: recording is ignored.
    class Restoring {
    public:
        explicit Restoring(ProjectHistories& histories);
        ~Restoring();
        Restoring(const Restoring&) = delete;
        Restoring& operator=(const Restoring&) = delete;

    private:
        ProjectHistories& histories_;
    };

    // True when the project's selected step is the project as it is: nothing done since is unrecorded.
    bool selects(const QUuid& projectID, const PaintProject& project) const;
    // True when the history holds one step only, of this title.
    bool holdsOnly(const QUuid& projectID, const QString& title) const;
    void forget(const QUuid& projectID);

    void replaceAll(std::map<QUuid, PaintHistoryState> histories) { histories_ = std::move(histories); }

    // The histories of a recovered session, one per project (the first of two copies of one
    // package wins): the stored one cut to the limit when histories are kept, normalised.
    static std::map<QUuid, PaintHistoryState> recovered(const std::vector<PaintProject>& projects,
                                                        const std::map<QUuid, PaintHistoryState>& stored,
                                                        bool keepsHistories, int limit);
    // A stored history made to fit its project: each snapshot takes the project's id and file,
    // the selected one is the project itself; one without a valid selection becomes a single
    // "Recovered Project" step.
    static PaintHistoryState normalizedRecoveredHistory(const std::optional<PaintHistoryState>& history,
                                                        const PaintProject& project);
    // The histories that go into the recovery file: those of open projects with at least two
    // steps after cutting to the entry limit, then cut one entry at a time until the projects,
    // fingerprints and histories together fit the payload budget.
    static std::map<QUuid, PaintHistoryState> recoveryHistories(
        const std::map<QUuid, PaintHistoryState>& histories, const std::vector<PaintProject>& projects,
        const std::map<QUuid, ProjectFingerprint>& savedProjectFingerprints, int maxEntriesPerProject,
        qint64 maximumPayloadByteCount);

private:
    std::map<QUuid, PaintHistoryState> histories_;
    bool isRestoringHistory_ = false;
};
