#include "services/io/RecoveryFileClaim.h"

#include "services/io/AppPersistenceService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More programs than anyone runs at once; past it a program writes no recovery file.
constexpr int mostPrograms = 1000;

QString lockFolder(const QString& autosaveFolder) { return autosaveFolder + QStringLiteral("/Locks"); }

}

std::optional<RecoveryFileClaim> RecoveryFileClaim::claimFirstFree(const QString& autosaveFolder)
{
    if (autosaveFolder.isEmpty() || !AppPersistenceService::makePrivateFolders(autosaveFolder))
        return std::nullopt;
    const QByteArray locks = QFile::encodeName(lockFolder(autosaveFolder));
    if (::mkdir(locks.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    bool lockable = true;
    for (int number = 1; number <= mostPrograms && lockable; ++number) {
        if (std::optional<RecoveryFileClaim> claim = tryClaim(autosaveFolder, number, &lockable))
            return claim;
    }
    return std::nullopt;
}

std::vector<RecoveryFileClaim> RecoveryFileClaim::claimLeftBehind(const QString& autosaveFolder)
{
    std::vector<int> numbers;
    const QStringList names = QDir(autosaveFolder).entryList({QStringLiteral("Recovery*.sablecrestsession")}, QDir::Files);
    for (const QString& name : names) {
        if (const std::optional<int> number = numberOf(name))
            numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<RecoveryFileClaim> claims;
    for (const int number : numbers) {
        if (std::optional<RecoveryFileClaim> claim = tryClaim(autosaveFolder, number))
            claims.push_back(std::move(*claim));
    }
    return claims;
}

QString RecoveryFileClaim::fileName(int number)
{
    if (number == 1)
        return QString::fromLatin1(AppPersistenceService::firstSessionFileName);
    return QStringLiteral("Recovery-%1.sablecrestsession").arg(number);
}

std::optional<int> RecoveryFileClaim::numberOf(const QString& name)
{
    if (name == QLatin1String(AppPersistenceService::firstSessionFileName))
        return 1;
    static const QRegularExpression numbered(QStringLiteral("^Recovery-([1-9][0-9]{0,8})\\.sablecrestsession$"));
    const QRegularExpressionMatch match = numbered.match(name);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (number < 2)
        return std::nullopt;
    return number;
}

std::optional<RecoveryFileClaim> RecoveryFileClaim::tryClaim(const QString& autosaveFolder, int number, bool* lockable)
{
    const QByteArray path = QFile::encodeName(lockFolder(autosaveFolder) + QLatin1Char('/') + fileName(number) + QStringLiteral(".lock"));
    const int lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        if (lockable)
            *lockable = false;
        return std::nullopt;
    }
    // Held by a running program; or the lock file was replaced after it was opened here (a user
    // tidying the folder), and the lock taken would not be the one the name gives.
    struct stat held {}, named {};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::fstat(lock, &held) != 0 || ::stat(path.constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(lock);
        return std::nullopt;
    }
    return RecoveryFileClaim(autosaveFolder, number, lock);
}

RecoveryFileClaim::RecoveryFileClaim(QString folder, int number, int lock)
    : folder_(std::move(folder))
    , number_(number)
    , lock_(lock)
{
}

RecoveryFileClaim::RecoveryFileClaim(RecoveryFileClaim&& other) noexcept
    : folder_(std::move(other.folder_))
    , number_(other.number_)
    , lock_(std::exchange(other.lock_, -1))
{
}

RecoveryFileClaim& RecoveryFileClaim::operator=(RecoveryFileClaim&& other) noexcept
{
    if (this != &other) {
        if (lock_ >= 0)
            ::close(lock_);
        folder_ = std::move(other.folder_);
        number_ = other.number_;
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

RecoveryFileClaim::~RecoveryFileClaim()
{
    // Closing the one descriptor of the lock file lets go of the lock. The file stays: removing it
    // could let two programs each hold a lock on a file of the same name.
    if (lock_ >= 0)
        ::close(lock_);
}
