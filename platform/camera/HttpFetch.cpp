/*
 * Fetches one picture through a session kept between calls: the configured login, agent and
 * time-outs become a get request, and the session's outcome becomes a Result, with a message in
 * Error() for every result but Ok and Aborted. FError is cleared first, so it never carries a
 * message from an earlier fetch.
 */
#include "platform/camera/HttpFetch.h"

#include "platform/camera/CameraUrl.h"

#include <algorithm>

THttpFetcher::THttpFetcher(const TStreamConfig& config, std::function<bool()> aborted)
    : FConfig(config)
    , FAborted(std::move(aborted))
    , FSession(FAborted)
{
}

THttpFetcher::Result THttpFetcher::Fetch(const std::string& url)
{
    FError.clear();
    const std::string shown = WithoutUserInfo(url);
    // The read time-out in milliseconds, rounded up to whole seconds and at least 1: 1500 ms gives
    // 2 s, and 0 ms gives 1 s.
    const auto readSeconds = std::max<long>(1, static_cast<long>((FConfig.ReadTimeout.count() + 999) / 1000));

    net::TGetRequest request;
    request.Url = url;
    request.MaxRedirects = 3;
    request.Agent = FConfig.Agent;
    request.UserName = FConfig.UserName;
    request.UserPassword = FConfig.UserPassword;
    request.ConnectTimeout = FConfig.ConnectTimeout;
    // A stalled body is given up after the read time-out without a byte.
    request.StallTimeout = std::chrono::seconds(readSeconds);
    // The whole exchange is bounded too: with a connect time-out of 5 s and a read of 2 s it may
    // take 13 s.
    request.Timeout = FConfig.ConnectTimeout + std::chrono::seconds(4 * readSeconds);
    request.MaxBody = kMaxBody;
    const net::TGetResult got = FSession.Get(request);

    // The stop request is checked first, so a stop during the get counts as Aborted even when the
    // get itself finished.
    if (FAborted() || got.End == net::TGetEnd::Aborted)
        return Result::Aborted;
    if (got.End == net::TGetEnd::CutShort) {
        FError = "The picture from " + shown + " was cut short";
        return Result::Truncated;
    }
    if (got.End == net::TGetEnd::TooLarge) {
        FError = "The picture from " + shown + " is too large";
        return Result::Failed;
    }
    if (got.End != net::TGetEnd::Done) {
        FError = "Could not fetch " + shown + ": " + got.Error;
        return Result::Failed;
    }
    // Tested before the general range check so that a refused login has its own result.
    if (got.Status == 401 || got.Status == 403) {
        FError = "The camera at " + shown + " refused the login";
        return Result::AuthFailed;
    }
    if (got.Status < 200 || got.Status >= 300) {
        FError = "The camera at " + shown + " answered HTTP " + std::to_string(got.Status);
        return Result::Failed;
    }
    return Result::Ok;
}
