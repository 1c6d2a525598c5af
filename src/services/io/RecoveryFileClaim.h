#pragma once

#include <QString>

#include <optional>
#include <vector>

// Every running program keeps a recovery file of its own in the Autosave folder, so that two
// programs that run side by side never write over each other's work: the first one
// "Recovery.sablecrestsession" (the one name there was before programs could run side by side),
// one that starts beside others the first free "Recovery-<n>.sablecrestsession". A program owns its
// file through a lock on a companion file in the folder "Locks", held for as long as it runs; the
// system lets go of it when the program ends, however it ends. So a recovery file whose lock
// nobody holds was left by a program that ended without a quit (a crash, a logout), and is for
// the next program that starts to restore.
//
// A claim holds the lock of one recovery file, and lets go of it when it goes. Any thread; the
// locks are the system's, so two claims in one process exclude each other as two programs do.
class RecoveryFileClaim {
public:
    // The file of the lowest number whose lock nobody holds, claimed; nothing when no lock can be
    // made in the folder (it cannot be created or written).
    static std::optional<RecoveryFileClaim> claimFirstFree(const QString& autosaveFolder);
    // The recovery files in the folder that no program owns (their programs have ended), each
    // claimed, in the order of their numbers.
    static std::vector<RecoveryFileClaim> claimLeftBehind(const QString& autosaveFolder);

    // The file name of the given number (1 for the first program's), and the number a name has.
    static QString fileName(int number);
    static std::optional<int> numberOf(const QString& fileName);

    RecoveryFileClaim(RecoveryFileClaim&& other) noexcept;
    RecoveryFileClaim& operator=(RecoveryFileClaim&& other) noexcept;
    ~RecoveryFileClaim();

    int number() const { return number_; }
    QString fileName() const { return fileName(number_); }
    QString path() const { return folder_ + QLatin1Char('/') + fileName(); }

private:
    RecoveryFileClaim(QString folder, int number, int lock);
    // Nothing when a program holds the lock, or when the lock cannot be made (then `lockable`,
    // when given, is set false).
    static std::optional<RecoveryFileClaim> tryClaim(const QString& autosaveFolder, int number, bool* lockable = nullptr);

    QString folder_;
    int number_ = 0;
    int lock_ = -1;
};
