#include "services/io/ProjectPackageFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectPackageFolder {
namespace {

std::atomic<bool> exchangeUnsupportedForTesting{false};

// The longest file name most Linux file systems take, in bytes.
constexpr qsizetype maxNameBytes = 255;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The name part a hidden sibling keeps of a destination name: all of it when it fits,
// otherwise a prefix short enough, cut at a character boundary.
QString namePrefixForTemporary(const QString& destinationName)
{
    // "." + name + "." + 36-character UUID + ".tmp"
    constexpr qsizetype fixedBytes = 1 + 1 + 36 + 4;
    QString prefix = destinationName;
    while (!prefix.isEmpty() && QFile::encodeName(prefix).size() + fixedBytes > maxNameBytes)
        prefix.chop(prefix.size() >= 2 && prefix.at(prefix.size() - 1).isLowSurrogate() ? 2 : 1);
    return prefix;
}

struct FileSystemError {
    int code = 0;
    QString path;
};

// A device over an open file that keeps the system's code of a failed write, for the
// failure text.
class DescriptorOutput : public QIODevice {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    int writeError() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 left = size;
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                error_ = errno;
                setErrorString(qt_error_string(error_));
                return -1;
            }
            data += written;
            left -= written;
        }
        return size;
    }

private:
    const int fd_;
    int error_ = 0;
};

// Where the files of one write go, and how its failures read.
struct Destination {
    QString name;
    QString parentPath;

    Failure failure(const QString& reason) const
    {
        return Failure{QStringLiteral("\u201C%1\u201D could not be saved in \u201C%2\u201D: %3.")
                           .arg(name, QDir::toNativeSeparators(parentPath), reason)};
    }
    Failure failure(int error) const { return failure(qt_error_string(error)); }
};

// Creates the file, has its content written and flushes it. A failure is the system's, or the
// content's own; content that fails without saying why is named in the description.
Status writeWholeFile(const QString& path, const File& file, const Destination& destination)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return destination.failure(errno);
    DescriptorOutput output(fd);
    const Status content = file.writeContent(output);
    if (output.writeError() != 0 || !content) {
        ::close(fd);
        if (output.writeError() != 0)
            return destination.failure(output.writeError());
        if (!content.error().isEmpty())
            return content;
        return destination.failure(QStringLiteral("\u201C%1\u201D could not be written").arg(file.relativePath));
    }
    // Flushed before the folder is put in place, so a crash of the machine after the
    // exchange cannot leave an empty or partial file under the destination's name.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return destination.failure(error);
    }
    if (::close(fd) != 0)
        return destination.failure(errno);
    return Done{};
}

void syncFolder(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems refuse to sync a folder; the data was synced file by file already.
    (void)::fsync(fd);
    ::close(fd);
}

int makeFolder(const QString& path)
{
    if (::mkdir(native(path).constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

bool itemExists(const QString& path, struct stat* status)
{
    return ::lstat(native(path).constData(), status) == 0;
}

void removeItem(const QString& path)
{
    struct stat status;
    if (!itemExists(path, &status))
        return;
    if (S_ISDIR(status.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native(path).constData());
}

bool isUnsupportedRename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

int renameNoReplace(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!isUnsupportedRename(errno))
        return errno;
    // No RENAME_NOREPLACE here: a plain rename, which fails on a non-empty folder anyway.
    struct stat status;
    if (itemExists(to, &status))
        return EEXIST;
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

// Puts the built folder at the destination. On success `oldItemPath` names where the
// previous item now lies (empty when there was none); on failure nothing has moved.
int putInPlace(const QString& builtPath, const QString& destinationPath, const QString& parentPath,
               const QString& destinationName, QString* oldItemPath)
{
    oldItemPath->clear();
    struct stat status;
    if (!itemExists(destinationPath, &status)) {
        if (errno != ENOENT)
            return errno;
        const int error = renameNoReplace(builtPath, destinationPath);
        if (error != EEXIST)
            return error;
        // Something appeared at the destination meanwhile: replace it like any old item.
    }
    if (!exchangeUnsupportedForTesting.load()) {
        if (::renameat2(AT_FDCWD, native(builtPath).constData(), AT_FDCWD, native(destinationPath).constData(),
                        RENAME_EXCHANGE)
            == 0) {
            *oldItemPath = builtPath;
            return 0;
        }
        if (!isUnsupportedRename(errno))
            return errno;
    }
    // A file system without the atomic exchange: the old item goes aside under a hidden
    // name first. Should the process die between the two renames, the old item survives
    // under that name until the next successful save.
    const QString asidePath = parentPath + QLatin1Char('/') + temporaryName(destinationName, uuidText());
    if (::rename(native(destinationPath).constData(), native(asidePath).constData()) != 0)
        return errno;
    if (::rename(native(builtPath).constData(), native(destinationPath).constData()) != 0) {
        const int error = errno;
        (void)::rename(native(asidePath).constData(), native(destinationPath).constData());
        return error;
    }
    *oldItemPath = asidePath;
    return 0;
}

void removeLeftovers(const QString& parentPath, const QString& destinationName)
{
    const QStringList entries =
        QDir(parentPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (isTemporaryName(destinationName, entry))
            removeItem(parentPath + QLatin1Char('/') + entry);
    }
}

}

File File::withBytes(QString relativePath, QByteArray bytes)
{
    return File{std::move(relativePath), [bytes = std::move(bytes)](QIODevice& device) -> Status {
                    if (device.write(bytes) != bytes.size())
                        return Failure{device.errorString()};
                    return Done{};
                }};
}

QString temporaryName(const QString& destinationName, const QString& uuid)
{
    return QLatin1Char('.') + namePrefixForTemporary(destinationName) + QLatin1Char('.') + uuid
        + QStringLiteral(".tmp");
}

bool isTemporaryName(const QString& destinationName, const QString& candidate)
{
    const QString prefix = QLatin1Char('.') + namePrefixForTemporary(destinationName) + QLatin1Char('.');
    if (!candidate.startsWith(prefix))
        return false;
    static const QRegularExpression uuidAndSuffix(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
    return uuidAndSuffix.match(QStringView(candidate).mid(prefix.size())).hasMatch();
}

void setExchangeUnsupportedForTesting(bool unsupported) { exchangeUnsupportedForTesting = unsupported; }

Status writeProjectPackage(const QString& destination, const QStringList& folders, const std::vector<File>& files)
{
    // A link standing for the package is kept: the package it leads to is the one replaced.
    const QFileInfo given(QDir::cleanPath(destination));
    const QString resolved = given.isSymLink() ? given.canonicalFilePath() : QString();
    const QFileInfo destinationInfo(resolved.isEmpty() ? given.filePath() : resolved);
    const QString destinationName = destinationInfo.fileName();
    const QString parentPath = destinationInfo.absolutePath();
    const QString destinationPath = parentPath + QLatin1Char('/') + destinationName;
    if (destinationName.isEmpty() || destinationName == QStringLiteral(".") || destinationName == QStringLiteral(".."))
        return Failure{QStringLiteral("\u201C%1\u201D is not a place a project can be saved to.").arg(destination)};

    const Destination target{destinationName, parentPath};
    const QString builtPath = parentPath + QLatin1Char('/') + temporaryName(destinationName, uuidText());
    // A fresh name: never build inside a folder that something else made.
    if (::mkdir(native(builtPath).constData(), 0777) != 0)
        return target.failure(errno);

    const auto fail = [&](Failure failure) -> Status {
        removeItem(builtPath);
        return failure;
    };
    // Every folder to make, outermost first, each once.
    QStringList builtFolders{builtPath};
    const auto addFoldersUpTo = [&](const QString& folder) {
        QStringList chain;
        for (QString f = QDir::cleanPath(folder); f.size() > builtPath.size() && !builtFolders.contains(f);
             f = QFileInfo(f).absolutePath())
            chain.prepend(f);
        builtFolders.append(chain);
    };
    for (const QString& folder : folders)
        addFoldersUpTo(builtPath + QLatin1Char('/') + folder);
    for (const File& file : files)
        addFoldersUpTo(QFileInfo(builtPath + QLatin1Char('/') + file.relativePath).absolutePath());
    for (qsizetype i = 1; i < builtFolders.size(); ++i) {
        if (const int error = makeFolder(builtFolders[i]); error != 0)
            return fail(target.failure(error));
    }
    for (const File& file : files) {
        if (Status written = writeWholeFile(builtPath + QLatin1Char('/') + file.relativePath, file, target); !written)
            return fail(written.failure());
    }
    // Children first, so each folder's entries are on disk before the folder that names it.
    for (qsizetype i = builtFolders.size() - 1; i >= 0; --i)
        syncFolder(builtFolders[i]);

    QString oldItemPath;
    if (const int error = putInPlace(builtPath, destinationPath, parentPath, destinationName, &oldItemPath); error != 0)
        return fail(target.failure(error));
    syncFolder(parentPath);

    // The save is complete; what follows only tidies up, and its failures change nothing.
    if (!oldItemPath.isEmpty())
        removeItem(oldItemPath);
    removeLeftovers(parentPath, destinationName);
    return Done{};
}

}
