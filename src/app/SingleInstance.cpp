#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Paths are sent as UTF-8, each ended by a NUL byte, and the list by one more: NUL is the one
// character a file name cannot hold, so every other (a line break, a tab) goes through. The last
// message of a connection (often its only one) has the first header, those before it the second.
const QByteArray lastHeader = QByteArrayLiteral("SABLECREST-OPEN 2\n");
const QByteArray moreHeader = QByteArrayLiteral("SABLECREST-OPEN-MORE 2\n");
// Sent back once the files are taken. A running program of an earlier version sends nothing:
// the launch then opens its files as well, which shows them twice rather than lose them.
const QByteArray takenMessage = QByteArrayLiteral("SABLECREST-TAKEN\n");

bool isAcceptablePath(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

// The message at `from` in `bytes`: still arriving, not one this program takes, or read (its
// length, its paths and whether another follows it).
struct Message {
    enum State { incomplete, malformed, read } state = malformed;
    qsizetype length = 0;
    QStringList paths;
    bool more = false;
};

Message readMessage(const QByteArray& bytes, qsizetype from)
{
    const QByteArrayView rest = QByteArrayView(bytes).sliced(from);
    Message message;
    if (rest.startsWith(lastHeader) || rest.startsWith(moreHeader)) {
        message.more = rest.startsWith(moreHeader);
    } else {
        const bool begun = QByteArrayView(lastHeader).startsWith(rest) || QByteArrayView(moreHeader).startsWith(rest);
        message.state = begun ? Message::incomplete : Message::malformed;
        return message;
    }
    const qsizetype bodyStart = from + (message.more ? moreHeader.size() : lastHeader.size());
    if (bytes.size() == bodyStart) {
        message.state = Message::incomplete;
        return message;
    }
    // An empty list (a reopen request) is a whole launch, never followed by more.
    if (bytes.at(bodyStart) == '\0') {
        message.state = message.more ? Message::malformed : Message::read;
        message.length = bodyStart + 1 - from;
        return message;
    }
    // Paths are never empty: the first pair of NULs ends the list.
    const qsizetype end = bytes.indexOf(QByteArrayView("\0\0", 2), bodyStart);
    const qsizetype length = (end < 0 ? bytes.size() : end + 2) - from;
    if (length > SingleInstance::maximumMessageBytes)
        return message;
    if (end < 0) {
        message.state = Message::incomplete;
        return message;
    }
    for (const QByteArray& record : bytes.sliced(bodyStart, end - bodyStart).split('\0')) {
        const QString path = QString::fromUtf8(record);
        if (path.toUtf8() != record || !isAcceptablePath(path) || message.paths.size() >= SingleInstance::maximumPaths)
            return message;
        message.paths.append(QDir::cleanPath(path));
    }
    message.state = Message::read;
    message.length = length;
    return message;
}

// The paths in messages within the bounds, and the messages in connections within theirs.
std::vector<std::vector<QStringList>> messagesByConnection(const QStringList& paths)
{
    std::vector<QStringList> messages;
    qsizetype bytes = 0;
    for (const QString& path : paths) {
        const qsizetype size = path.toUtf8().size() + 1;
        if (messages.empty() || messages.back().size() >= SingleInstance::maximumPaths
            || moreHeader.size() + bytes + size + 1 > SingleInstance::maximumMessageBytes) {
            messages.emplace_back();
            bytes = 0;
        }
        messages.back().append(path);
        bytes += size;
    }
    if (messages.empty())
        messages.emplace_back(); // a reopen request
    std::vector<std::vector<QStringList>> connections;
    for (QStringList& message : messages) {
        if (connections.empty() || int(connections.back().size()) >= SingleInstance::maximumMessagesPerConnection)
            connections.emplace_back();
        connections.back().push_back(std::move(message));
    }
    return connections;
}

QString socketPath(const QString& serverName)
{
    // Where a local socket of that name is, as the socket classes resolve it.
    if (QDir::isAbsolutePath(serverName))
        return serverName;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + serverName;
}

// Taken while a program puts its socket at the name, and while one that ends checks that the name
// still gives its own socket and removes it: the check and the removal then cannot straddle
// another's replacing it. Each holds it for a moment; one that cannot have it soon (another is
// stopped with it held) goes on without it, and an ending program then leaves the name alone.
class NameLock {
public:
    explicit NameLock(const QString& socket)
    {
        fd_ = ::open(QFile::encodeName(socket + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        const QDeadlineTimer deadline(2000);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                break;
            }
            QThread::msleep(5);
        }
    }
    ~NameLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool fitsAnAddress(const QByteArray& path)
{
    return size_t(path.size()) < sizeof(sockaddr_un::sun_path);
}

}

QString SingleInstance::defaultServerName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/sablecrest-instance");
    return QStringLiteral("sablecrest-instance-%1").arg(getuid());
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , serverName_(std::move(serverName))
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
}

QByteArray SingleInstance::takenAnswer()
{
    return takenMessage;
}

QByteArray SingleInstance::encodeMessage(const QStringList& paths, bool followedByMore)
{
    QByteArray message = followedByMore ? moreHeader : lastHeader;
    for (const QString& path : paths)
        message += path.toUtf8() + '\0';
    message += '\0';
    return message;
}

std::optional<QStringList> SingleInstance::decodeMessage(const QByteArray& messages)
{
    QStringList paths;
    qsizetype at = 0;
    for (int count = 1; count <= maximumMessagesPerConnection; ++count) {
        Message message = readMessage(messages, at);
        if (message.state != Message::read)
            return std::nullopt;
        paths += std::move(message.paths);
        at += message.length;
        if (!message.more)
            return at == messages.size() ? std::optional(paths) : std::nullopt;
    }
    return std::nullopt;
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs, QStringList* notTaken) const
{
    QStringList absolute;
    for (const QString& path : paths) {
        const QString full = QFileInfo(path).absoluteFilePath();
        if (isAcceptablePath(full))
            absolute.append(full);
    }
    qsizetype taken = 0;
    for (const std::vector<QStringList>& messages : messagesByConnection(absolute)) {
        QByteArray bytes;
        qsizetype carried = 0;
        for (size_t index = 0; index < messages.size(); ++index) {
            bytes += encodeMessage(messages[index], index + 1 < messages.size());
            carried += messages[index].size();
        }
        if (!handOverOneConnection(bytes, timeoutMs)) {
            if (notTaken)
                *notTaken = absolute.mid(taken);
            return false;
        }
        taken += carried;
    }
    return true;
}

bool SingleInstance::handOverOneConnection(const QByteArray& messages, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(messages);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    // Written is not taken: a program busy with the last steps of its quit, or ending before it
    // reads the message, never opens the files. Only its answer says it took them.
    QByteArray answer;
    while (answer.size() < takenMessage.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        answer += socket.read(takenMessage.size() - answer.size());
    }
    return answer == takenMessage;
}

bool SingleInstance::listen()
{
    if (server_)
        return false;
    // Made and bound under a name of its own in a private folder beside the name, then moved to
    // the name in one step: a launch finds the old socket or this one, never none. The server is
    // handed the socket made here, so that what it removes when it closes is that first name,
    // long gone, and never the name, which by then may be another program's.
    const QString path = socketPath(serverName_);
    const QByteArray name = QFile::encodeName(path);
    QTemporaryDir staging(QFileInfo(path).absolutePath() + QStringLiteral("/.sc-XXXXXX"));
    const QByteArray bound = QFile::encodeName(staging.filePath(QStringLiteral("s")));
    if (!staging.isValid() || !fitsAnAddress(name) || !fitsAnAddress(bound))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(bound.begin(), bound.end(), address.sun_path);
    struct stat made {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(bound.constData(), S_IRWXU) != 0 || ::listen(fd, 50) != 0 || ::stat(bound.constData(), &made) != 0) {
        ::close(fd);
        return false;
    }
    server_ = new QLocalServer(this);
    if (!server_->listen(qintptr(fd))) {
        ::close(fd);
        delete server_;
        server_ = nullptr;
        return false;
    }
    {
        NameLock lock(path);
        if (::rename(bound.constData(), name.constData()) != 0) {
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    ownSocketFile_ = std::pair(made.st_dev, made.st_ino);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::stopListening()
{
    taking_ = false;
    if (!server_)
        return;
    server_->close();
    removeOwnSocketFile();
    // Launches whose messages are still coming: unanswered, they open their files themselves.
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        socket->abort();
}

void SingleInstance::removeOwnSocketFile()
{
    if (!ownSocketFile_)
        return;
    const auto [device, inode] = *ownSocketFile_;
    ownSocketFile_.reset();
    // A launch that found this program stalled may have put its own socket there since: that
    // one stays, or every launch after it would start a program of its own.
    const QString path = socketPath(serverName_);
    const NameLock lock(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat now {};
    if (lock.held() && ::lstat(name.constData(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == device
        && now.st_ino == inode)
        ::unlink(name.constData());
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A peer that never finishes its messages is dropped.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (!taking_) {
        socket->abort();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    QStringList paths = socket->property("paths").toStringList();
    int count = socket->property("messages").toInt();
    for (;;) {
        Message message = readMessage(buffer, 0);
        if (message.state == Message::incomplete) {
            socket->setProperty("buffer", buffer);
            socket->setProperty("paths", paths);
            socket->setProperty("messages", count);
            return;
        }
        // Anything but sound messages within the bounds, the last one ending what was sent, is
        // taken as nothing.
        if (message.state == Message::malformed || ++count > maximumMessagesPerConnection) {
            socket->abort();
            return;
        }
        paths += std::move(message.paths);
        buffer.remove(0, message.length);
        if (!message.more)
            break;
    }
    if (!buffer.isEmpty()) {
        socket->abort();
        return;
    }
    // Taken now, answered before they are opened: opening one may wait on a question. A launch
    // that has hung up waited in vain and opens its files itself; they are not opened twice.
    socket->write(takenMessage);
    socket->flush();
    const bool launchWaits = socket->state() == QLocalSocket::ConnectedState;
    socket->disconnectFromServer();
    if (!launchWaits)
        return;
    if (paths.isEmpty())
        emit reopenRequested();
    else
        emit filesReceived(paths);
}
