#pragma once

#include "models/Result.h"

#include <QByteArray>
#include <QFuture>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The one road by which the online clients (image edit, feedback) talk to a web service.
// Every exchange is held to the same rules: TLS is verified and certificate errors are never
// ignored, plain http is refused, redirects are not followed (a bearer key must never reach
// another address, and a 3xx comes back as an ordinary answer), cookies are neither kept nor
// sent, nothing is cached, the answer's body is capped, and an exchange that makes no progress
// for its timeout ends.
//
// Exchanges run on one network thread of their own, so no caller ever waits on the network:
// post() returns at once, from any thread.

struct OnlineRequest {
    QUrl url;
    // Sent in this order; values are never logged or put into error texts.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Made on the network thread, so a large body is never assembled on the caller's thread.
    std::function<QByteArray()> makeBody;
    // Without any bytes going out or coming in for this long, the exchange fails.
    int timeoutMilliseconds = 60'000;
    // An answer body past this many bytes ends the exchange.
    qint64 maxReplyBytes = 1 << 20;
};

struct OnlineReply {
    // The HTTP status; nothing when the peer's answer carried none.
    std::optional<int> status;
    QByteArray body;
};

namespace OnlineNetwork {

// Descriptions of the failures this layer makes itself; others are the transport's own.
QString timedOutDescription();    // "The request timed out."
QString replyTooLargeDescription();
QString refusedAddressDescription();

// https with a host; plain http only to 127.0.0.1, and only while a test allows it.
bool isPermittedEndpoint(const QUrl& url);

// For tests only: lets plain http reach a server the test runs itself on 127.0.0.1.
// Never reachable from settings, files or the environment.
void allowInsecureLoopbackForTesting(bool allow);

// For tests only: while set, post() hands each request whose address the rules permit to
// `exchange`, on the thread that posts it, instead of the network thread, and the answer is the
// exchange's: for tests of what the clients send and make of an answer, without the network's
// threads. An empty function ends it. Never reachable from settings, files or the environment.
void setExchangeForTesting(std::function<Result<OnlineReply>(const OnlineRequest&)> exchange);

// Posts the request; the answer (any status) or the reason there is none. A status outside
// 2xx is an answer, not a failure: the callers read their service's error texts from it.
QFuture<Result<OnlineReply>> post(OnlineRequest request);

}
