#include "services/io/AppPersistenceService.h"

#include "models/codecs/JsonReader.h"
#include "services/io/RegularFileReader.h"
#include "services/io/SaveFileFailure.h"
#include "services/platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>


#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString sessionFileName = QString::fromLatin1(AppPersistenceService::firstSessionFileName);
const QString unreadableSuffix = QStringLiteral(".unreadable");

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The history budget keeps the histories near 256 MiB of text; the open projects come on top
// in full (they are never cut), so leave them room. A larger file is not one this program
// wrote, and reading it could exhaust memory at every start.
constexpr qint64 largestReadableSession = qint64(1) << 30;

QString dataFolderPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Sablecrest");
}

QString systemMessage(int error) { return qt_error_string(error); }

// Only the user may look into a folder of the program's: it holds the user's work. A folder
// that is private already is left as it is, so that on a read-only disk the write itself fails
// and says why.
Status makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return Failure{QStringLiteral("The folder %1 could not be read: %2").arg(shown, systemMessage(errno))};
    if ((info.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0)
        return Done{};
    const int refused = errno;
    // A folder the program cannot write into is the cause worth naming (a read-only disk,
    // another user's folder); only a writable one is refused for its privacy alone.
    if (::access(path.constData(), W_OK) != 0)
        return Failure{QStringLiteral("The folder %1 cannot be written: %2").arg(shown, systemMessage(errno))};
    return Failure{QStringLiteral("The folder %1 could not be made private: %2").arg(shown, systemMessage(refused))};
}

// A write that was killed at the wrong moment can leave the system's temporary copy of the
// recovery file behind ("Recovery.sablecrestsession." and six letters or digits); the next
// write removes it. Files set aside as unreadable are kept, and so are the copies of other
// programs' files, which they may be writing now.
void removeLeftoverTemporaryFiles(const QString& folder, const QString& fileName)
{
    const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(fileName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir dir(folder);
    for (const QString& name : dir.entryList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}

namespace AppPersistenceService {

Status makePrivateFolders(const QString& autosaveFolder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(autosaveFolder).toStdString()), error);
    if (error) {
        return Failure{QStringLiteral("The folder %1 could not be created: %2")
                           .arg(QDir::toNativeSeparators(autosaveFolder), QString::fromLocal8Bit(error.message()))};
    }
    for (const QString& folder : {QFileInfo(autosaveFolder).path(), autosaveFolder}) {
        if (Status made = makePrivateFolder(folder); !made)
            return made;
    }
    return Done{};
}

PaintAppSettings loadSettings()
{
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    const std::optional<QByteArray> stored = UserDefaults::dataValue(defaults, QLatin1String(settingsKey));
    if (!stored)
        return PaintAppSettings{};
    return PaintAppSettingsCodec::decode(*stored).value_or(PaintAppSettings{});
}

void saveSettings(const PaintAppSettings& settings, UserDefaults::DeferredWriter& writer)
{
    const std::optional<QByteArray> encoded = PaintAppSettingsCodec::encode(settings);
    if (!encoded)
        return;
    writer.setValue(QLatin1String(settingsKey), *encoded);
}

QString autosaveFolderPath()
{
    const QString data = dataFolderPath();
    return data.isEmpty() ? QString() : data + QStringLiteral("/Autosave");
}

QString autosavePath()
{
    const QString folder = autosaveFolderPath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + sessionFileName;
}

AutosaveRead readAutosavedSession(const QString& path)
{
    AutosaveRead read;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return read;
    read.outcome = AutosaveReadOutcome::unreadable;
    // One buffer, with room for the parser's block scans, which the decoder then parses in
    // place: the file is hundreds of megabytes, and a second copy of it would cost as much again.
    // A pipe or a device in its place is refused without blocking the launch.
    Result<QByteArray> bytes = RegularFileReader::read(path, largestReadableSession, {true, jsonScanPadding});
    if (!bytes) {
        read.problem = bytes.error();
        return read;
    }
    // Not enough memory for the file now is a failure like any other: the file is set aside
    // and kept for later.
    Result<PaintAutosaveSession> decoded = PaintAutosaveSessionCodec::decode(std::move(bytes).value());
    if (!decoded) {
        read.problem = decoded.error();
        return read;
    }
    read.session = std::move(decoded).value();
    // What the unsaved check compares is made now, on worker threads, while the program goes on
    // starting: not by the first check, from a paint of the tab bar.
    for (const auto& [id, fingerprint] : read.session->savedProjectFingerprints)
        fingerprint.prepareInBackground();
    read.outcome = AutosaveReadOutcome::read;
    return read;
}

AutosaveRead readAutosavedSession() { return readAutosavedSession(autosavePath()); }

std::optional<PaintAutosaveSession> loadAutosavedSession() { return readAutosavedSession().session; }

Result<QString> setAsideUnreadableSession() { return setAsideUnreadableSession(autosavePath()); }

Result<QString> setAsideUnreadableSession(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return Failure{QStringLiteral("There is no recovery file.")};
    QString target = path + unreadableSuffix;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + unreadableSuffix + QLatin1Char('.') + QString::number(n);
    if (!QFile::rename(path, target))
        return Failure{QStringLiteral("The recovery file could not be renamed.")};
    return QFileInfo(target).fileName();
}

Status writeAutosavedSession(const PaintAutosaveSession& session)
{
    return writeAutosavedSession(autosaveFolderPath(), session);
}

Status writeAutosavedSession(const QString& folder, const PaintAutosaveSession& session)
{
    return writeAutosavedSession(folder, sessionFileName, session);
}

Status writeAutosavedSession(const QString& folder, const QString& fileName, const PaintAutosaveSession& session)
{
    if (folder.isEmpty())
        return Failure{QStringLiteral("There is no folder for user data.")};
    if (Status made = makePrivateFolders(folder); !made)
        return made;
    removeLeftoverTemporaryFiles(folder, fileName);

    const QString path = folder + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure{QStringLiteral("The recovery file could not be created in %1: %2")
                           .arg(QDir::toNativeSeparators(folder), SaveFileFailure::openFailure(file))};
    }
    if (!file.setPermissions(ownerOnlyFile)) {
        file.cancelWriting();
        return Failure{QStringLiteral("The recovery file could not be made private: ") + file.errorString()};
    }
    const Status encoded = PaintAutosaveSessionCodec::encode(session, file);
    if (!encoded) {
        file.cancelWriting();
        return encoded;
    }
    if (!file.commit())
        return Failure{file.errorString()};
    // The file's data was flushed before the rename; the folder's entry that now names the new
    // file is flushed too, so a power loss cannot bring back the old one.
    syncFolder(folder);
    return Done{};
}

void clearAutosavedSession()
{
    const QString path = autosavePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

void clearAutosavedSession(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty())
        return;
    QFile::remove(folder + QLatin1Char('/') + fileName);
    removeLeftoverTemporaryFiles(folder, fileName);
}

}
