#pragma once
// HTTP GETs through libcurl, one after another on the same connection where the server
// keeps it: a camera's login (Basic or Digest), bounded waits, a stop request, and the
// header lines and body pieces handed on as they arrive.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net
{

struct TGetRequest {
    std::string Url;
    // The protocols the address and any redirect may use, as libcurl names them.
    std::string Protocols = "http,https";
    // 0: a redirect is the answer.
    long MaxRedirects = 0;
    std::string Agent;
    // A login is offered when the user name is not empty.
    std::string UserName;
    std::string UserPassword;
    std::chrono::milliseconds ConnectTimeout { 10000 };
    // The whole transfer; 0: no bound.
    std::chrono::milliseconds Timeout { 0 };
    // Given up when no byte arrives for this long (whole seconds, rounded up); 0: never.
    std::chrono::milliseconds StallTimeout { 0 };
    // The body is kept up to this many bytes; more end the transfer as too large.
    // 0: none is kept.
    std::size_t MaxBody = 0;
    // Each header line without its line end; false ends the transfer.
    std::function<bool(const std::string& line)> OnHeader;
    // The size of each piece of the body as it arrives; false ends the transfer.
    std::function<bool(std::size_t size)> OnBody;
};

enum class TGetEnd {
    Done, // a whole answer came, of whatever status
    Aborted,
    Stopped, // OnHeader or OnBody ended it
    TooLarge,
    CutShort, // the body was shorter than announced
    Unreachable, // no such host, or no connection to it
    TimedOut,
    Refused, // libcurl refused a restriction of the transfer, which did not run
    Failed, // anything else; Error says what
};

struct TGetResult {
    TGetEnd End = TGetEnd::Failed;
    long Status = 0;
    // libcurl's text for the failure, or why the transfer could not be set up.
    std::string Error;
};

class TCurl;

class THttpSession
{
public:
    // aborted() is asked every few milliseconds while a transfer waits.
    explicit THttpSession(std::function<bool()> aborted);
    ~THttpSession();
    THttpSession(const THttpSession&) = delete;
    THttpSession& operator=(const THttpSession&) = delete;

    TGetResult Get(const TGetRequest& request);
    // The body kept by the latest Get.
    const std::vector<uint8_t>& Body() const { return FBody; }

private:
    std::function<bool()> FAborted;
    std::unique_ptr<TCurl> FCurl;
    std::vector<uint8_t> FBody;
};

} // namespace net
