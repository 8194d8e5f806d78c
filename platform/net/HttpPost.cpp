/*
 * Sends one HTTP POST on a fresh TCurl and returns the status, content type and body. It checks
 * for an abort before the transfer, sets checked options including certificate checks and
 * time-outs, and maps each TOutcome flag to a std::runtime_error in a fixed order.
 */
#include "platform/net/HttpPost.h"

#include "platform/net/Curl.h"
#include "platform/os/Paths.h"

#include <QFile>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace net
{

namespace
{

struct TListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

[[noreturn]] void fail(const std::string& text)
{
    throw std::runtime_error(text);
}

curl_slist* append(curl_slist* list, const char* header)
{
    // curl_slist_append gives null on failure, and this turns that into std::bad_alloc.
    curl_slist* next = curl_slist_append(list, header);
    if (!next)
        throw std::bad_alloc();
    return next;
}

} // namespace

THttpReply HttpPost(const THttpPostRequest& Request)
{
    TTransfer t;
    // A request without an Abort flag is never aborted.
    t.Aborted = [abort = Request.Abort] { return abort && abort->load(std::memory_order_acquire); };
    // An abort already set stops the request before any handle is made.
    if (t.Aborted())
        fail("The request was stopped");

    // Each call has its own handles, so no connection carries over from one call to the next.
    TCurl curl;
    std::unique_ptr<curl_slist, TListCleanup> headers;
    const QByteArray contentType = "Content-Type: " + Request.ContentType;
    headers.reset(append(nullptr, contentType.constData()));
    // Without this, libcurl waits for a "100 Continue" before sending a longer body.
    headers.reset(append(headers.release(), "Expect:"));
    if (Request.ConnectionClose)
        headers.reset(append(headers.release(), "Connection: close"));

    const QByteArray url = Request.Url.toUtf8();
    const QByteArray caFile = QFile::encodeName(os::ExtraCaFile());
    // A time-out of zero or less becomes 1 ms.
    const long timeoutMs = Request.TimeoutMs > 0 ? Request.TimeoutMs : 1;
    // The same protocol list also limits redirects.
    const char* protocols = Request.HttpsOnly ? "https" : "http,https";

    curl.Set(CURLOPT_URL, url.constData());
    curl.Set(CURLOPT_PROTOCOLS_STR, protocols);
    curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl.Set(CURLOPT_FOLLOWLOCATION, 1L);
    curl.Set(CURLOPT_MAXREDIRS, 5L);
    curl.Set(CURLOPT_NOSIGNAL, 1L);
    // An abort at exit must not wait for a name lookup that hangs.
    curl.Set(CURLOPT_QUICK_EXIT, 1L);
    curl.Set(CURLOPT_POST, 1L);
    // libcurl reads the body from Request during Perform without copying it, and Request outlives
    // that call.
    curl.Set(CURLOPT_POSTFIELDS, Request.Body.constData());
    curl.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    curl.Set(CURLOPT_HTTPHEADER, headers.get());
    // The connection (with its TLS handshake) has its time-out here; the response has its
    // own, counted from the request.
    curl.Set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    curl.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // The given file holds the only trusted certificates.
        curl.Set(CURLOPT_CAINFO, caFile.constData());
        curl.Set(CURLOPT_CAPATH, nullptr);
    }
    // With FAILONERROR on, a status of 400 or more ends as CURLE_HTTP_RETURNED_ERROR, which is
    // reported below with its status.
    curl.Set(CURLOPT_FAILONERROR, Request.FailOnHttpError ? 1L : 0L);

    std::vector<uint8_t> body;
    t.Body = &body;
    t.MaxBody = MaxReplyBytes;
    // The response gets the same number of milliseconds as the connection, counted from each
    // request.
    t.ResponseTimeout = std::chrono::milliseconds(timeoutMs);
    const TOutcome out = curl.Perform(t);

    // The abort is checked first, so an abort is reported as a stop even when the transfer also
    // failed another way.
    if (t.Aborted())
        fail("The request was stopped");
    if (out.ResponseTimedOut)
        fail("No response within " + std::to_string(timeoutMs) + " milliseconds");
    if (!out.Finished)
        fail("The request could not be run");
    if (out.TooLarge)
        fail("The reply is larger than " + std::to_string(MaxReplyBytes / 1024) + " KiB");
    if (out.Code == CURLE_HTTP_RETURNED_ERROR)
        fail("HTTP error " + std::to_string(out.Status));
    if (out.Code != CURLE_OK)
        fail(out.Error);

    THttpReply reply;
    reply.Status = out.Status;
    char* type = nullptr;
    // The content type belongs to the handle, so it is copied here, while the handle still lives.
    if (curl_easy_getinfo(curl.Easy(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.ContentType = type;
    reply.Body = QByteArray(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));
    return reply;
}

} // namespace net
