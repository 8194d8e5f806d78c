#pragma once
// libcurl's handles, owned: an easy handle run by a multi handle of its own, which keeps
// the connections between transfers. Every option is checked as it is set, one writer
// bounds the body and one progress callback stops a transfer at an abort.
// Only the sources of platform/net include this.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net
{

// What a transfer takes besides its options.
struct TTransfer {
    // Polled every few milliseconds while the transfer waits.
    std::function<bool()> Aborted;
    // Where the body goes; none is kept when null. More than MaxBody bytes end the
    // transfer as too large.
    std::vector<uint8_t>* Body = nullptr;
    std::size_t MaxBody = 0;
    // Each header line without its line end; false ends the transfer.
    std::function<bool(const std::string& line)> OnHeader;
    // The size of each piece of the body as it arrives; false ends the transfer.
    std::function<bool(std::size_t size)> OnBody;
    // Counted from the moment each request (a redirect's too) is sent: libcurl has none.
    std::optional<std::chrono::milliseconds> ResponseTimeout;
};

struct TOutcome {
    // libcurl ran the transfer to its end, and Code says how it went.
    bool Finished = false;
    CURLcode Code = CURLE_OK;
    bool Aborted = false;
    bool ResponseTimedOut = false;
    bool TooLarge = false;
    // OnHeader or OnBody ended it.
    bool Stopped = false;
    long Status = 0;
    // libcurl's own description of the failure, else its text for Code.
    std::string Error;
};

class TCurl
{
public:
    // Raises std::runtime_error when libcurl could not be started, std::bad_alloc when
    // it has no handle to give.
    TCurl();
    ~TCurl();
    TCurl(const TCurl&) = delete;
    TCurl& operator=(const TCurl&) = delete;

    CURL* Easy() const { return FEasy.get(); }
    // Every option back to libcurl's default; the connections stay.
    void Reset();

    // Raises std::runtime_error when libcurl refuses the option, so that no transfer runs
    // without a restriction it was given.
    template <typename T> void Set(CURLoption option, T value)
    {
        Check(option, curl_easy_setopt(Easy(), option, value));
    }

    TOutcome Perform(const TTransfer& transfer);

    struct TRun;

private:
    struct TEasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct TMultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    static void Check(CURLoption option, CURLcode code);

    // What the callbacks see: libcurl keeps pointers to it between transfers, so it goes
    // after both handles.
    std::unique_ptr<TRun> FRun;
    std::unique_ptr<CURLM, TMultiCleanup> FMulti;
    std::unique_ptr<CURL, TEasyCleanup> FEasy;
};

} // namespace net
