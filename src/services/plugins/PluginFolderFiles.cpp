/*
 * Turns QString paths into native ones, acts on them through std::filesystem or POSIX calls, and
 * keeps no state between calls. An empty optional has two opposite meanings: success from
 * makePrivateFolder, writeAtomically and removeItem, but failure from readSmallRegularFile and
 * listFolders. The other functions do not call isPlainName, so a name has to be checked before it
 * is joined into a path.
 */
#include "services/plugins/PluginFolderFiles.h"

#include "models/codecs/JsonReader.h"
#include "services/io/RegularFileReader.h"

#include <QFile>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString errorMessage(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

}

bool PluginFolderFiles::isPlainName(const QString& name)
{
    // The leading dot test covers ".", ".." and hidden names at once.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

std::optional<QString> PluginFolderFiles::makePrivateFolder(const QString& path)
{
    const fs::path folder = toPath(path);
    std::error_code error;
    // symlink_status looks at the link itself. Without this step the walk below would follow a
    // link to a folder and accept its target as already present.
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        if (::unlink(folder.c_str()) != 0)
            return systemMessage(errno);
    }
    // Collect the missing folders from the innermost outwards, then make them outermost first.
    std::vector<fs::path> missing;
    // If only /a exists, /a/b/c collects c and then b, and the second loop makes b before c.
    // fs::status follows links, so a linked parent folder counts as present.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        const fs::file_status status = fs::status(p, error);
        if (fs::is_directory(status))
            break;
        if (fs::exists(status))
            return QStringLiteral("“%1” is not a folder.").arg(QFile::decodeName(p.c_str()));
        missing.push_back(p);
        // The root is its own parent, so without this stop the walk would never end.
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may have made the folder since the walk. The
        // check after the loop still rejects a file or link at the final path.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return systemMessage(errno);
    }
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return QStringLiteral("The folder could not be created.");
    return std::nullopt;
}

std::optional<QString> PluginFolderFiles::writeAtomically(const QString& path, const QByteArray& bytes)
{
    const fs::path target = toPath(path);
    // The temporary file sits beside the target because rename is atomic only within one file
    // system. The random part keeps simultaneous writers apart.
    const fs::path temporary = target.parent_path()
        / ("." + target.filename().string() + "." + QUuid::createUuid().toString(QUuid::Id128).toStdString() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemMessage(errno);
    // The error number comes in by value, so close and unlink cannot overwrite it before it is
    // turned into text.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::optional<QString>(systemMessage(error));
    };
    const char* data = bytes.constData();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was written until
        // nothing remains.
        const ssize_t written = ::write(fd, data, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += written;
        remaining -= written;
    }
    // Flushed before the rename, so that a crash cannot leave the final name on contents that
    // never reached the disk.
    if (::fsync(fd) != 0)
        return fail(errno);
    // Closing can still report a write error. The fail helper is not used here because it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemMessage(error);
    }
    // rename replaces whatever entry has the name, a symbolic link included, without following it.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return systemMessage(error);
    }
    return std::nullopt;
}

std::optional<QByteArray> PluginFolderFiles::readSmallRegularFile(const QString& path, qint64 maxSize)
{
    // A link where a manifest should be is refused, never followed.
    return RegularFileReader::read(path, maxSize, {false, jsonScanPadding}).toOptional();
}

std::optional<QString> PluginFolderFiles::removeItem(const QString& path)
{
    std::error_code error;
    // remove_all works on the link itself when given one and never descends through links.
    fs::remove_all(toPath(path), error);
    if (error && error != std::errc::no_such_file_or_directory)
        return errorMessage(error);
    return std::nullopt;
}

std::optional<QStringList> PluginFolderFiles::listFolders(const QString& path)
{
    std::error_code error;
    fs::directory_iterator it(toPath(path), error);
    if (error)
        return std::nullopt;
    QStringList names;
    // A failed increment makes the iterator equal to the end, so the loop stops and the check
    // after it discards the partial list.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (name.startsWith(QLatin1Char('.')))
            continue;
        std::error_code statusError;
        // An entry whose status cannot be read is skipped, and its separate error code does not
        // fail the whole listing.
        if (fs::is_directory(it->symlink_status(statusError)))
            names.push_back(name);
    }
    if (error)
        return std::nullopt;
    return names;
}
