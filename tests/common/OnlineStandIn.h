#pragma once

#include "services/online/OnlineNetwork.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

// For as long as it lives, the online services' exchanges go to this stand-in instead of the
// network: it records each request (its address, headers and the body the client makes) and answers
// with the next scripted answer, or the last one again once the script runs out, on the thread that
// posts it. No thread of Qt's network stack takes part: the client, what it sends and what the
// program makes of the answer are all that runs, and all a thread sanitizer sees. The address rules
// still apply.
class OnlineStandIn {
public:
    struct Request {
        QUrl url;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    OnlineStandIn()
    {
        OnlineNetwork::setExchangeForTesting([this](const OnlineRequest& request) { return answer(request); });
    }
    ~OnlineStandIn() { OnlineNetwork::setExchangeForTesting({}); }
    OnlineStandIn(const OnlineStandIn&) = delete;
    OnlineStandIn& operator=(const OnlineStandIn&) = delete;

    // A JSON answer with the given status.
    void enqueueJson(int status, const QByteArray& json) { script_.push_back(OnlineReply{status, json}); }

    const QList<Request>& requests() const { return requests_; }

private:
    Result<OnlineReply> answer(const OnlineRequest& request)
    {
        requests_.append(Request{request.url, request.headers, request.makeBody ? request.makeBody() : QByteArray()});
        if (!script_.empty()) {
            last_ = std::move(script_.front());
            script_.pop_front();
        }
        if (!last_)
            return Failure{QStringLiteral("Nothing scripted to answer with.")};
        return *last_;
    }

    std::deque<OnlineReply> script_;
    std::optional<OnlineReply> last_;
    QList<Request> requests_;
};
