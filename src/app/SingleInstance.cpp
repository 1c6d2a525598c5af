#include "app/SingleInstance.h"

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
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QStringList absolute;
    for (const QString& path : paths) {
        const QString full = QFileInfo(path).absoluteFilePath();
        if (isAcceptablePath(full))
            absolute.append(full);
    }
    socket.write(encodeMessage(absolute));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program closes the connection once it has read the whole message.
    socket.waitForDisconnected(timeoutMs);
    return true;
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
    if (server_)
        server_->close();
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
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > maximumMessageBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("buffer", buffer);
    if (!isComplete(buffer))
        return;
    const auto paths = decodeMessage(buffer);
    socket->disconnectFromServer();
    if (!paths)
        return;
    if (paths->isEmpty())
        emit reopenRequested();
    else
        emit filesReceived(*paths);
}
