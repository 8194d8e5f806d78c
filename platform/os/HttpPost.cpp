/*
 * Sends one HTTP POST with libcurl and returns the status, content type and body, or throws. The
 * easy handle runs inside a multi handle so the calling thread can check an abort flag and a
 * response time-out between short polls. The callbacks share one TTransfer: OnRequest stamps when
 * each request goes out, OnWrite collects the body up to MaxReplyBytes, and OnProgress turns the
 * abort flag into a stopped transfer. After the loop, the outcome becomes an exception in a fixed
 * order (stopped, timed out, not run, too large, HTTP error, other libcurl error); only a clean
 * finish yields a THttpReply.
 */
#include "platform/os/HttpPost.h"

#include "platform/os/Paths.h"

#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace os
{

namespace
{

struct TEasyCleanup {
    void operator()(CURL* Easy) const { curl_easy_cleanup(Easy); }
};
struct TMultiCleanup {
    void operator()(CURLM* Multi) const { curl_multi_cleanup(Multi); }
};
struct TListCleanup {
    void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};

// How often a waiting transfer looks at the abort flag.
constexpr int AbortPollMs = 20;

using TClock = std::chrono::steady_clock;

// Declared in HttpPost before both handles, so it outlives every callback that gets its address.
struct TTransfer {
    QByteArray Body;
    bool TooLarge = false;
    const std::atomic<bool>* Abort = nullptr;
    // When the latest request went out; the response time-out counts from there.
    std::optional<TClock::time_point> Sent;

    // A null flag means the request can never be stopped.
    bool Aborted() const { return Abort && Abort->load(std::memory_order_acquire); }
};

// Runs once the connection is up, right before each request (a redirect's too) is sent.
int OnRequest(void* User, char*, char*, int, int)
{
    // Set again for every redirect, so each hop gets the full response time-out from its own send.
    static_cast<TTransfer*>(User)->Sent = TClock::now();
    return CURL_PREREQFUNC_OK;
}

size_t OnWrite(char* Data, size_t Size, size_t Count, void* User)
{
    auto* T = static_cast<TTransfer*>(User);
    const size_t N = Size * Count;
    // Checked before appending, so the body never exceeds MaxReplyBytes; returning 0 instead of N
    // makes libcurl end the transfer with a write error.
    if (static_cast<size_t>(T->Body.size()) + N > MaxReplyBytes) {
        T->TooLarge = true;
        return 0;
    }
    T->Body.append(Data, static_cast<qsizetype>(N));
    return N;
}

int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer; it is called regularly only because
    // CURLOPT_NOPROGRESS is cleared below.
    return static_cast<TTransfer*>(User)->Aborted() ? 1 : 0;
}

void GlobalInit()
{
    static std::once_flag Once;
    // curl_global_init must run once before any handle; call_once keeps concurrent first calls
    // from racing.
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void Fail(const std::string& Text)
{
    throw std::runtime_error(Text);
}

curl_slist* Append(curl_slist* List, const char* Header)
{
    // Null becomes bad_alloc, so a caller never stores a null list head.
    curl_slist* Next = curl_slist_append(List, Header);
    if (!Next)
        throw std::bad_alloc();
    return Next;
}

} // namespace

THttpReply HttpPost(const THttpPostRequest& Request)
{
    GlobalInit();
    TTransfer T;
    T.Abort = Request.Abort;
    // Checked before any handle exists, so a request stopped in advance costs nothing.
    if (T.Aborted())
        Fail("The request was stopped");

    std::unique_ptr<CURL, TEasyCleanup> Easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiCleanup> Multi(curl_multi_init());
    if (!Easy || !Multi)
        throw std::bad_alloc();
    CURL* C = Easy.get();

    std::unique_ptr<curl_slist, TListCleanup> Headers;
    const QByteArray ContentType = "Content-Type: " + Request.ContentType;
    Headers.reset(Append(nullptr, ContentType.constData()));
    // Without this, libcurl waits for a "100 Continue" before sending a longer body.
    Headers.reset(Append(Headers.release(), "Expect:"));
    if (Request.ConnectionClose)
        Headers.reset(Append(Headers.release(), "Connection: close"));

    const QByteArray Url = Request.Url.toUtf8();
    const QByteArray CaFile = QFile::encodeName(ExtraCaFile());
    // Zero or negative becomes 1 ms, because a connect time-out of 0 would mean libcurl's long
    // default.
    const long TimeoutMs = Request.TimeoutMs > 0 ? Request.TimeoutMs : 1;
    // Zeroed so that Error[0] at the end tells whether libcurl wrote a message.
    char Error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(C, CURLOPT_URL, Url.constData());
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, Request.HttpsOnly ? "https" : "http,https");
    // Restricting redirects too keeps an https-only request from being redirected to plain http.
    curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, Request.HttpsOnly ? "https" : "http,https");
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(C, CURLOPT_MAXREDIRS, 5L);
    // No signals for time-outs, which libcurl needs in a program with other threads.
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    // An abort at exit must not wait for a name lookup that hangs.
    curl_easy_setopt(C, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(C, CURLOPT_POST, 1L);
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, Request.Body.constData());
    // The size is given explicitly, so a body holding zero bytes is sent whole.
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.Body.size()));
    curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.get());
    // The connection (with its TLS handshake) has its time-out here; the response has its
    // own, counted from the request, in the loop below: libcurl has none of its own.
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs);
    curl_easy_setopt(C, CURLOPT_PREREQFUNCTION, &OnRequest);
    curl_easy_setopt(C, CURLOPT_PREREQDATA, &T);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.isEmpty()) {
        // The given file holds the only trusted certificates.
        curl_easy_setopt(C, CURLOPT_CAINFO, CaFile.constData());
        // Cleared so libcurl does not also search its default certificate directory.
        curl_easy_setopt(C, CURLOPT_CAPATH, nullptr);
    }
    // When set, a status of 400 or more ends the transfer as CURLE_HTTP_RETURNED_ERROR.
    curl_easy_setopt(C, CURLOPT_FAILONERROR, Request.FailOnHttpError ? 1L : 0L);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &T);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, &T);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, Error);

    if (curl_multi_add_handle(Multi.get(), C) != CURLM_OK)
        throw std::bad_alloc();
    const auto ResponseTimeout = std::chrono::milliseconds(TimeoutMs);
    CURLcode Code = CURLE_OK;
    bool Done = false;
    bool TimedOut = false;
    while (!Done) {
        int Running = 0;
        // A failed perform leaves Done false, reported below as a request that could not be run.
        if (curl_multi_perform(Multi.get(), &Running) != CURLM_OK)
            break;
        int Queued = 0;
        // Drains every queued message; only DONE carries the transfer's result.
        while (CURLMsg* Msg = curl_multi_info_read(Multi.get(), &Queued)) {
            if (Msg->msg == CURLMSG_DONE) {
                Code = Msg->data.result;
                Done = true;
            }
        }
        if (Done || Running == 0)
            break;
        if (T.Aborted())
            break;
        // At most 20 ms per wait, so an abort is noticed about that soon.
        auto Wait = std::chrono::milliseconds(AbortPollMs);
        if (T.Sent) {
            // Rounded up so a fraction left still waits: with a 5000 ms time-out, 4999.4 ms after
            // sending gives 1 ms, and at 5000 ms it gives 0 and times out. Before Sent is set,
            // only the connect time-out applies.
            const auto Left = std::chrono::ceil<std::chrono::milliseconds>(*T.Sent + ResponseTimeout - TClock::now());
            if (Left <= std::chrono::milliseconds::zero()) {
                TimedOut = true;
                break;
            }
            Wait = std::min(Wait, Left);
        }
        curl_multi_poll(Multi.get(), nullptr, 0, static_cast<int>(Wait.count()), nullptr);
    }
    // Detached before the unique_ptrs clean up both handles.
    curl_multi_remove_handle(Multi.get(), C);

    // Abort and size come before Code because OnProgress and OnWrite end the transfer with libcurl
    // errors that would hide the real reason.
    if (T.Aborted())
        Fail("The request was stopped");
    if (TimedOut)
        Fail("No response within " + std::to_string(TimeoutMs) + " milliseconds");
    if (!Done)
        Fail("The request could not be run");
    if (T.TooLarge)
        Fail("The reply is larger than " + std::to_string(MaxReplyBytes / 1024) + " KiB");
    long Status = 0;
    // Stays 0 when no response arrived.
    curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
    if (Code == CURLE_HTTP_RETURNED_ERROR)
        Fail("HTTP error " + std::to_string(Status));
    if (Code != CURLE_OK)
        Fail(Error[0] ? std::string(Error) : std::string(curl_easy_strerror(Code)));

    THttpReply Reply;
    Reply.Status = Status;
    char* Type = nullptr;
    // Type belongs to the handle, valid only while Easy lives.
    if (curl_easy_getinfo(C, CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type)
        Reply.ContentType = Type;
    Reply.Body = std::move(T.Body);
    return Reply;
}

} // namespace os
