/*
 * Runs one transfer on an owned easy handle through its own multi handle, polling for an abort and
 * a response time-out. Perform binds the shared TRun to the callbacks, adds the easy handle,
 * drives and polls it, then removes it, so the same TCurl can run transfers one after another.
 */
#include "platform/net/Curl.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace net
{

namespace
{

CURLcode globalStart()
{
    // The function-local static is initialised exactly once, even across threads, and later calls
    // return the same result.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

// libcurl's global start must not run while another thread uses libcurl: it runs here,
// during static initialisation, before main and so before any thread of the program.
[[maybe_unused]] const CURLcode startedEarly = globalStart();

// How often a waiting transfer looks at its abort.
constexpr std::chrono::milliseconds abortPoll { 20 };

using TClock = std::chrono::steady_clock;

} // namespace

struct TCurl::TRun {
    const TTransfer* Transfer = nullptr;
    bool TooLarge = false;
    bool Stopped = false;
    // When the latest request went out.
    std::optional<TClock::time_point> Sent;
    char Error[CURL_ERROR_SIZE] = {};

    // A transfer without an Aborted function is never aborted.
    bool Aborted() const { return Transfer->Aborted && Transfer->Aborted(); }

    // Returning fewer bytes than libcurl gave makes it end the transfer with a write error.
    // Stopped or TooLarge records which of these ended it.
    static size_t OnWrite(char* data, size_t size, size_t count, void* self)
    {
        auto* run = static_cast<TRun*>(self);
        const TTransfer& transfer = *run->Transfer;
        const size_t n = size * count;
        if (transfer.OnBody && !transfer.OnBody(n)) {
            run->Stopped = true;
            return 0;
        }
        if (transfer.Body) {
            // With MaxBody 1000 and 900 bytes kept, a 200-byte piece gives 1100 > 1000 and ends
            // the transfer. Without a Body, the bytes are accepted and dropped.
            if (transfer.Body->size() + n > transfer.MaxBody) {
                run->TooLarge = true;
                return 0;
            }
            transfer.Body->insert(transfer.Body->end(), data, data + n);
        }
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* run = static_cast<TRun*>(self);
        const size_t n = size * count;
        std::string line(data, n);
        // Strips the CR LF line end before the line is passed on.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!run->Transfer->OnHeader(line)) {
            run->Stopped = true;
            return 0;
        }
        return n;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
        return static_cast<TRun*>(self)->Aborted() ? 1 : 0;
    }

    // Runs once the connection is up, right before each request is sent.
    static int OnRequest(void* self, char*, char*, int, int)
    {
        // Each new request restarts the response clock, so a redirect's request gets the full
        // time-out again.
        static_cast<TRun*>(self)->Sent = TClock::now();
        return CURL_PREREQFUNC_OK;
    }
};

TCurl::TCurl()
    : FRun(std::make_unique<TRun>())
{
    // Returns the code cached at static initialisation.
    const CURLcode started = globalStart();
    if (started != CURLE_OK)
        throw std::runtime_error(
            std::string("The network library could not be started: ") + curl_easy_strerror(started));
    FMulti.reset(curl_multi_init());
    FEasy.reset(curl_easy_init());
    if (!FMulti || !FEasy)
        throw std::bad_alloc();
}

TCurl::~TCurl() = default;

void TCurl::Reset()
{
    curl_easy_reset(Easy());
}

void TCurl::Check(CURLoption option, CURLcode code)
{
    if (code == CURLE_OK)
        return;
    const curl_easyoption* known = curl_easy_option_by_id(option);
    throw std::runtime_error(std::string("The transfer could not be set up: libcurl refused its option ")
        + (known ? std::string(known->name) : std::to_string(static_cast<int>(option))) + " ("
        + curl_easy_strerror(code) + ")");
}

TOutcome TCurl::Perform(const TTransfer& transfer)
{
    TRun& run = *FRun;
    // Clears the flags, the error buffer and the send time left by the previous transfer.
    run = TRun();
    run.Transfer = &transfer;
    if (transfer.Body)
        transfer.Body->clear();
    Set(CURLOPT_ERRORBUFFER, run.Error);
    Set(CURLOPT_WRITEFUNCTION, &TRun::OnWrite);
    Set(CURLOPT_WRITEDATA, &run);
    // Each callback is set or cleared, so none of an earlier transfer is left.
    Set(CURLOPT_HEADERFUNCTION, transfer.OnHeader ? &TRun::OnHeader : nullptr);
    Set(CURLOPT_HEADERDATA, transfer.OnHeader ? &run : nullptr);
    // libcurl calls the progress callback only when NOPROGRESS is off.
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &TRun::OnProgress);
    Set(CURLOPT_XFERINFODATA, &run);
    Set(CURLOPT_PREREQFUNCTION, transfer.ResponseTimeout ? &TRun::OnRequest : nullptr);
    Set(CURLOPT_PREREQDATA, transfer.ResponseTimeout ? &run : nullptr);

    // The handle is removed again after the loop, so the next Perform can add it back.
    if (curl_multi_add_handle(FMulti.get(), Easy()) != CURLM_OK)
        throw std::bad_alloc();
    TOutcome outcome;
    while (!outcome.Finished) {
        if (run.Aborted()) {
            outcome.Aborted = true;
            break;
        }
        int running = 0;
        // A multi-handle failure leaves the outcome unfinished.
        if (curl_multi_perform(FMulti.get(), &running) != CURLM_OK)
            break;
        int queued = 0;
        // Reads every queued message so that none is left for the next transfer.
        while (CURLMsg* message = curl_multi_info_read(FMulti.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                outcome.Code = message->data.result;
                outcome.Finished = true;
            }
        }
        // A multi handle with nothing running and no DONE message ends the loop as unfinished.
        if (outcome.Finished || running == 0)
            break;
        auto wait = abortPoll;
        if (run.Sent) {
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(*run.Sent + *transfer.ResponseTimeout - TClock::now());
            if (left <= std::chrono::milliseconds::zero()) {
                outcome.ResponseTimedOut = true;
                break;
            }
            wait = std::min(wait, left);
        }
        // The poll returns early on socket activity and at the latest when the wait runs out.
        curl_multi_poll(FMulti.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    curl_multi_remove_handle(FMulti.get(), Easy());

    // A callback abort counts as an abort only if Aborted still holds, because the header and body
    // callbacks also end transfers.
    outcome.Aborted = outcome.Aborted || (outcome.Code == CURLE_ABORTED_BY_CALLBACK && run.Aborted());
    outcome.TooLarge = run.TooLarge;
    outcome.Stopped = run.Stopped;
    // Status stays 0 when no response arrived.
    curl_easy_getinfo(Easy(), CURLINFO_RESPONSE_CODE, &outcome.Status);
    outcome.Error = run.Error[0] ? std::string(run.Error) : std::string(curl_easy_strerror(outcome.Code));
    return outcome;
}

} // namespace net
