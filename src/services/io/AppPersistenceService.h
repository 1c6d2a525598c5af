#pragma once

#include "models/Result.h"
#include "services/platform/PaintAppSettings.h"
#include "services/platform/UserDefaults.h"
#include "services/io/PaintAutosaveSession.h"

#include <QString>

#include <optional>


// The settings record and the recovery file.
namespace AppPersistenceService {

inline constexpr const char* settingsKey = "Sablecrest.settings";

// The stored record, or the defaults when nothing usable is stored. Never fails.
PaintAppSettings loadSettings();
// Stores the record under "Sablecrest.settings" through the writer; a record that cannot be
// encoded is not written.
void saveSettings(const PaintAppSettings& settings, UserDefaults::DeferredWriter& writer);

// ~/.local/share/Sablecrest/Autosave (the user's data folder); empty when the system reports
// none. There is deliberately no fallback to a shared temporary folder.
QString autosaveFolderPath();
// .../Autosave/Recovery.sablecrestsession; empty when there is no data folder. The first
// program's recovery file, and the one name there was before programs could run side by side;
// a program that starts beside another writes one of its own (RecoveryFileClaim).
QString autosavePath();
inline constexpr const char* firstSessionFileName = "Recovery.sablecrestsession";

enum class AutosaveReadOutcome {
    absent,
    unreadable,
    read,
};

struct AutosaveRead {
    AutosaveReadOutcome outcome = AutosaveReadOutcome::absent;
    std::optional<PaintAutosaveSession> session; // set only when read
    QString problem;                             // why it was unreadable
};

// Reads and decodes the recovery file; changes nothing. The saved-state fingerprints it holds
// are prepared for comparison on worker threads, from here on (ProjectFingerprint::prepare).
AutosaveRead readAutosavedSession(const QString& path);
AutosaveRead readAutosavedSession();
// The session, or nothing when the file is absent or unreadable.
std::optional<PaintAutosaveSession> loadAutosavedSession();

// Moves an unreadable recovery file aside ("Recovery.sablecrestsession.unreadable", numbered
// when that name is taken), so the next write does not destroy what the reader could not read.
// Answers the new file name.
Result<QString> setAsideUnreadableSession();
Result<QString> setAsideUnreadableSession(const QString& path);

// Creates the folders (0700) and replaces the file atomically (0600), flushed to the disk
// with the folder entry that names it. On failure the previous file stays as it was.
Status writeAutosavedSession(const PaintAutosaveSession& session);
// The same into the given Autosave folder (computed once by a caller on another thread), under
// the first program's name or the given one.
Status writeAutosavedSession(const QString& autosaveFolder, const PaintAutosaveSession& session);
Status writeAutosavedSession(const QString& autosaveFolder, const QString& fileName, const PaintAutosaveSession& session);

// Removes the file; a missing file is no error, and nothing is reported.
void clearAutosavedSession();
// Removes the named recovery file in the folder with any temporary copy a killed write of it
// left; nothing is reported.
void clearAutosavedSession(const QString& autosaveFolder, const QString& fileName);

// Creates the folder and the one that holds it, both private to the user (0700).
Status makePrivateFolders(const QString& autosaveFolder);

}
