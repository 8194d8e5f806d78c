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
    void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};

[[noreturn]] void Fail(const std::string& Text)
{
    throw std::runtime_error(Text);
}

curl_slist* Append(curl_slist* List, const char* Header)
{
    curl_slist* Next = curl_slist_append(List, Header);
    if (!Next)
        throw std::bad_alloc();
    return Next;
}

} // namespace

THttpReply HttpPost(const THttpPostRequest& Request)
{
    TTransfer T;
    T.Aborted = [Abort = Request.Abort] { return Abort && Abort->load(std::memory_order_acquire); };
    if (T.Aborted())
        Fail("The request was stopped");

    TCurl Curl;
    std::unique_ptr<curl_slist, TListCleanup> Headers;
    const QByteArray ContentType = "Content-Type: " + Request.ContentType;
    Headers.reset(Append(nullptr, ContentType.constData()));
    // Without this, libcurl waits for a "100 Continue" before sending a longer body.
    Headers.reset(Append(Headers.release(), "Expect:"));
    if (Request.ConnectionClose)
        Headers.reset(Append(Headers.release(), "Connection: close"));

    const QByteArray Url = Request.Url.toUtf8();
    const QByteArray CaFile = QFile::encodeName(os::ExtraCaFile());
    const long TimeoutMs = Request.TimeoutMs > 0 ? Request.TimeoutMs : 1;
    const char* Protocols = Request.HttpsOnly ? "https" : "http,https";

    Curl.Set(CURLOPT_URL, Url.constData());
    Curl.Set(CURLOPT_PROTOCOLS_STR, Protocols);
    Curl.Set(CURLOPT_REDIR_PROTOCOLS_STR, Protocols);
    Curl.Set(CURLOPT_FOLLOWLOCATION, 1L);
    Curl.Set(CURLOPT_MAXREDIRS, 5L);
    Curl.Set(CURLOPT_NOSIGNAL, 1L);
    // An abort at exit must not wait for a name lookup that hangs.
    Curl.Set(CURLOPT_QUICK_EXIT, 1L);
    Curl.Set(CURLOPT_POST, 1L);
    Curl.Set(CURLOPT_POSTFIELDS, Request.Body.constData());
    Curl.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    Curl.Set(CURLOPT_HTTPHEADER, Headers.get());
    // The connection (with its TLS handshake) has its time-out here; the response has its
    // own, counted from the request.
    Curl.Set(CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs);
    Curl.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Curl.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.isEmpty()) {
        // The given file holds the only trusted certificates.
        Curl.Set(CURLOPT_CAINFO, CaFile.constData());
        Curl.Set(CURLOPT_CAPATH, nullptr);
    }
    Curl.Set(CURLOPT_FAILONERROR, Request.FailOnHttpError ? 1L : 0L);

    std::vector<uint8_t> Body;
    T.Body = &Body;
    T.MaxBody = MaxReplyBytes;
    T.ResponseTimeout = std::chrono::milliseconds(TimeoutMs);
    const TOutcome Out = Curl.Perform(T);

    if (T.Aborted())
        Fail("The request was stopped");
    if (Out.ResponseTimedOut)
        Fail("No response within " + std::to_string(TimeoutMs) + " milliseconds");
    if (!Out.Finished)
        Fail("The request could not be run");
    if (Out.TooLarge)
        Fail("The reply is larger than " + std::to_string(MaxReplyBytes / 1024) + " KiB");
    if (Out.Code == CURLE_HTTP_RETURNED_ERROR)
        Fail("HTTP error " + std::to_string(Out.Status));
    if (Out.Code != CURLE_OK)
        Fail(Out.Error);

    THttpReply Reply;
    Reply.Status = Out.Status;
    char* Type = nullptr;
    if (curl_easy_getinfo(Curl.Easy(), CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type)
        Reply.ContentType = Type;
    Reply.Body = QByteArray(reinterpret_cast<const char*>(Body.data()), static_cast<qsizetype>(Body.size()));
    return Reply;
}

} // namespace net
