#pragma once
// One HTTP(S) POST through libcurl: the body as given, certificates always verified,
// bounded in time, and stoppable at once from another thread through an abort flag.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>

namespace net
{

struct THttpPostRequest {
    QString Url;
    QByteArray Body;
    QByteArray ContentType;
    bool ConnectionClose = false;
    // Raise on a 4xx or 5xx status instead of returning the error page.
    bool FailOnHttpError = false;
    // Redirects may lead to "https://" only, never back to plain HTTP.
    bool HttpsOnly = false;
    // The connection time-out, and the response time-out counted from the moment the
    // request is sent (each request of a redirect anew).
    int TimeoutMs = 10000;
    const std::atomic<bool>* Abort = nullptr;
};

struct THttpReply {
    long Status = 0;
    QByteArray ContentType;
    QByteArray Body;
};

// Replies larger than this raise rather than filling memory.
constexpr std::size_t MaxReplyBytes = 1 << 20;

// Raises std::runtime_error with libcurl's own description of the failure.
THttpReply HttpPost(const THttpPostRequest& Request);

} // namespace net
