/*
 * Serves each accepted connection through callbacks on the event loop: bytes gather until a
 * request is whole, it is recorded, and only then is a response taken from the script. One
 * connection carries one request, while the script and the record are shared by all connections. A
 * response must therefore be enqueued before the request it is meant for has fully arrived.
 */
#include "common/LocalHttpServer.h"

#include <QTcpSocket>

#include <memory>

std::optional<QByteArray> LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

void LocalHttpServer::enqueue(Response response) { script_.push_back(std::move(response)); }

void LocalHttpServer::enqueueJson(int status, const QByteArray& json)
{
    enqueue({.status = status, .body = json, .headers = {{"Content-Type", "application/json"}}});
}

LocalHttpServer::Response LocalHttpServer::nextResponse()
{
    // With 500 then 200 scripted, a third request gets 200 again; with nothing ever scripted, the
    // default Response answers, a 200 with an empty body.
    if (!script_.empty()) {
        last_ = script_.front();
        script_.pop_front();
    }
    return last_.value_or(Response{});
}

void LocalHttpServer::serve(QTcpSocket* socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    // Shared between calls of the handler below; once set, further bytes cannot record or answer
    // the request twice.
    auto done = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, done] {
        buffer->append(socket->readAll());
        if (*done)
            return;
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() drops.
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.push_back({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headEnd 60 and a Content-Length of 10, 74 bytes are needed; until then each
        // readyRead parses the head afresh.
        if (buffer->size() < headEnd + 4 + length)
            return;
        *done = true;
        request.body = buffer->mid(headEnd + 4, length);
        requests_.push_back(request);

        const Response response = nextResponse();
        if (response.neverAnswer)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
        for (const auto& [name, value] : response.headers)
            answer += name + ": " + value + "\r\n";
        if (!response.omitContentLength)
            answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        answer += response.body;
        socket->write(answer);
        // Closes only after the pending bytes are written, which also ends a body sent without
        // Content-Length.
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
