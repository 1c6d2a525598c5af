/*
 * Opens a path once and then judges the open descriptor rather than the path, so the type and size
 * checks hold for the very file that is read. Both public readers start in openDescriptor and own
 * the descriptor it returns: open hands it on to a QFile, while read fills one buffer from it and
 * closes it itself. Each refusal is a Failure whose sentence names the file.
 */
#include "services/io/RegularFileReader.h"

#include "support/LargeBuffer.h"
#include "support/TestingHook.h"

#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFileReader {
namespace {

// Only the last part of the path is shown: "/tmp/a/cat.png" becomes “cat.png”.
QString quoted(const QString& path) { return QStringLiteral("\u201C") + QFileInfo(path).fileName() + QStringLiteral("\u201D"); }

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

TestingHook<const QString&> beforeOpening;

// An open descriptor of a regular file within the size limit, in blocking mode.
struct Descriptor {
    // Nothing closes this by itself: whoever receives the Descriptor must close it or pass it on.
    int fd = -1;
    // The size at the moment of the check; read sizes its buffer by it and expects exactly that
    // many bytes.
    qint64 size = 0;
};

Result<Descriptor> openDescriptor(const QString& path, qint64 maxSize, const Options& options)
{
    beforeOpening(path);
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer forever.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // O_NOFOLLOW concerns the last part of the path only; links among the parent folders are still
    // followed.
    if (!options.followLinks)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // Saved at once, because building the message may make calls that overwrite errno.
        const int error = errno;
        if (error == ENOENT)
            return Failure{QStringLiteral("The file %1 doesn't exist.").arg(quoted(path))};
        // With links followed, ELOOP means a chain of links that never resolves, so that case
        // falls through to the general message.
        if (error == ELOOP && !options.followLinks)
            return Failure{QStringLiteral("%1 is a symbolic link, not a file.").arg(quoted(path))};
        return Failure{QStringLiteral("The file %1 couldn't be opened: %2.").arg(quoted(path), systemMessage(error))};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure{QStringLiteral("The file %1 couldn't be opened: %2.").arg(quoted(path), systemMessage(error))};
    }
    // A folder can be opened read-only without an error, so it is refused here and not by the
    // open.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            return Failure{QStringLiteral("%1 is a folder, not a file.").arg(quoted(path))};
        return Failure{QStringLiteral("%1 is not a regular file (it may be a pipe or a device).").arg(quoted(path))};
    }
    // A file of exactly maxSize bytes is accepted.
    if (info.st_size > maxSize) {
        ::close(fd);
        return Failure{QStringLiteral("The file %1 is too large (%2; Sablecrest reads at most %3 here).")
                           .arg(quoted(path), sizeText(info.st_size), sizeText(maxSize))};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Descriptor{fd, qint64(info.st_size)};
}

}

void setBeforeOpeningForTesting(std::function<void(const QString&)> hook) { beforeOpening.set(std::move(hook)); }

QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }

Result<std::unique_ptr<QFile>> open(const QString& path, qint64 maxSize, Options options)
{
    Result<Descriptor> opened = openDescriptor(path, maxSize, options);
    if (!opened)
        return opened.failure();
    // The path only gives the QFile its name; the file is not opened a second time. Once open
    // succeeds, AutoCloseHandle makes the QFile close the descriptor.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(opened->fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened->fd);
        return Failure{QStringLiteral("The file %1 couldn't be opened: %2.").arg(quoted(path), file->errorString())};
    }
    return file;
}

Result<QByteArray> read(const QString& path, qint64 maxSize, Options options)
{
    Result<Descriptor> opened = openDescriptor(path, maxSize, options);
    if (!opened)
        return opened.failure();
    const int fd = opened->fd;
    const qsizetype size = qsizetype(opened->size);
    QByteArray bytes;
    try {
        bytes = LargeBuffer::uninitialized(size + options.spareCapacity);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Failure{QStringLiteral("There is not enough memory to read the file %1 (%2).").arg(quoted(path), sizeText(size)),
                       FailureKind::outOfMemory};
    }
    // With a size of 10 and a spareCapacity of 4, bytes 10 to 13 are zeroed here; the loop below
    // fills 0 to 9.
    std::memset(bytes.data() + size, 0, size_t(options.spareCapacity));
    bytes.resize(size); // keeps the allocation, so the spare bytes stay behind the contents
    qsizetype done = 0;
    int error = 0;
    // One read may return less than asked, so 100 bytes can arrive as 60 and then 40. A signal's
    // interruption is retried, and an empty file skips the loop.
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    if (error)
        return Failure{QStringLiteral("The file %1 couldn't be read: %2.").arg(quoted(path), systemMessage(error))};
    // The file ended early, for example after 70 of 100 bytes, so the rest of the buffer was never
    // filled.
    if (done != size)
        return Failure{QStringLiteral("The file %1 changed while it was being read.").arg(quoted(path))};
    return bytes;
}

}
