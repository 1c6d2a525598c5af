#pragma once

#include "common/EventLoopWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <optional>
#include <utility>

class QTcpSocket;

// A small HTTP/1.1 server of the test's own on 127.0.0.1 (an ephemeral port). It records every
// request whole (method, target, headers, body) and answers each with the next scripted
// response, or the last one again once the script runs out. It lives on the thread that made
// it: tests pump that thread's event loop while they wait (waitForFuture, waitUntil).
class LocalHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // "/v1/images/edits"
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body{};

        // The first header of that name (case-insensitive), or nothing.
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QByteArray body{};
        QList<std::pair<QByteArray, QByteArray>> headers{}; // Content-Length is added unless left out
        // Accept the request and never answer (for timeouts).
        bool neverAnswer = false;
        // Leave Content-Length out: the body ends when the connection closes.
        bool omitContentLength = false;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    quint16 port() const { return server_.serverPort(); }

    void enqueue(Response response);
    // A JSON answer with the given status.
    void enqueueJson(int status, const QByteArray& json);

    const QList<Request>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket);
    Response nextResponse();

    QTcpServer server_;
    std::deque<Response> script_;
    std::optional<Response> last_;
    QList<Request> requests_;
};
