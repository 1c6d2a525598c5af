#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

// Paths are sent as UTF-8, each ended by a NUL byte, and the list by one more: NUL is the one
// character a file name cannot hold, so every other (a line break, a tab) goes through.
const QByteArray messageHeader = QByteArrayLiteral("SABLECREST-OPEN 2\n");
// Sent back once the files are taken. A running program of an earlier version sends nothing:
// the launch then opens its files as well, which shows them twice rather than lose them.
const QByteArray takenMessage = QByteArrayLiteral("SABLECREST-TAKEN\n");

bool isAcceptablePath(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

// The whole message has arrived: the header and an empty list, or paths and the end mark.
bool isComplete(const QByteArray& buffer)
{
    if (buffer.size() == messageHeader.size() + 1)
        return buffer.endsWith('\0');
    return buffer.size() > messageHeader.size() + 1 && buffer.endsWith(QByteArrayView("\0\0", 2));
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

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::takenAnswer()
{
    return takenMessage;
}

QByteArray SingleInstance::encodeMessage(const QStringList& paths)
{
    QByteArray message = messageHeader;
    for (const QString& path : paths)
        message += path.toUtf8() + '\0';
    message += '\0';
    return message;
}

std::optional<QStringList> SingleInstance::decodeMessage(const QByteArray& message)
{
    if (message.size() > maximumMessageBytes || !message.startsWith(messageHeader) || !isComplete(message))
        return std::nullopt;
    QStringList paths;
    if (message.size() == messageHeader.size() + 1)
        return paths;
    const QByteArray body = message.mid(messageHeader.size(), message.size() - messageHeader.size() - 2);
    for (const QByteArray& record : body.split('\0')) {
        const QString path = QString::fromUtf8(record);
        if (path.toUtf8() != record || !isAcceptablePath(path) || paths.size() >= maximumPaths)
            return std::nullopt;
        paths.append(QDir::cleanPath(path));
    }
    return paths;
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    QStringList absolute;
    for (const QString& path : paths) {
        const QString full = QFileInfo(path).absoluteFilePath();
        if (isAcceptablePath(full))
            absolute.append(full);
    }
    socket.write(encodeMessage(absolute));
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
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // Nobody answered there (checked by the caller's hand-over): a socket left by a crash.
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::stopListening()
{
    taking_ = false;
    if (!server_)
        return;
    server_->close();
    // Launches whose messages are still coming: unanswered, they open their files themselves.
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        socket->abort();
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A peer that never finishes its message is dropped.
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
    if (buffer.size() > maximumMessageBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("buffer", buffer);
    if (!isComplete(buffer))
        return;
    const auto paths = decodeMessage(buffer);
    if (!paths) {
        socket->disconnectFromServer();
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
    if (paths->isEmpty())
        emit reopenRequested();
    else
        emit filesReceived(*paths);
}
