// Still pictures fetched in turn, one every StillImageInterval, until stopped.

#include "platform/camera/CameraStream.h"
#include "platform/camera/HttpFetch.h"
#include "platform/camera/JpegDecoder.h"

#include <algorithm>
#include <chrono>

// Fetches the addresses in turn and hands each decoded picture to the context, until an abort, a
// refused login, too many failures in a row, or a sleep cut short ends the loop.
TSourceResult RunStillSource(TStreamContext& context, const std::vector<std::string>& urls)
{
    using Clock = std::chrono::steady_clock;
    const TStreamConfig& config = context.Config();
    TSourceResult result;
    if (urls.empty()) {
        result.Status = rvssNoDevice;
        result.Error = "No picture address is set";
        return result;
    }
    THttpFetcher fetcher(config, [&context] { return context.Aborted(); });
    TJpegDecoder decoder;
    // A camera that fails every address a few times in a row is gone.
    const size_t failureLimit = std::max<size_t>(3, urls.size() * 2);
    // Counts the fetches in a row that gave no frame. With one address the limit is max(3, 2) = 3;
    // with four addresses it is max(3, 8) = 8.
    size_t failures = 0;
    std::string lastError;
    // Goes round the addresses in turn. The empty check above keeps the modulo from dividing by
    // zero.
    for (size_t i = 0;; i = (i + 1) % urls.size()) {
        // The due time is taken before the fetch, so the fetch counts toward the interval: a 300
        // ms fetch with a 1000 ms interval leaves a 700 ms sleep.
        const auto due = Clock::now() + config.StillImageInterval;
        const THttpFetcher::Result fetched = fetcher.Fetch(urls[i]);
        // An abort during the fetch ends the source at once with the result as it stands, whatever
        // the fetch gave.
        if (context.Aborted())
            return result;
        // A refused login ends the source at once rather than counting toward the failure limit.
        if (fetched == THttpFetcher::Result::AuthFailed) {
            result.Status = rvssAuthFailed;
            result.Error = fetcher.Error();
            return result;
        }
        bool shown = false;
        if (fetched == THttpFetcher::Result::Ok) {
            auto frame = context.NextFrame();
            const auto& body = fetcher.Body();
            const TJpegDecoder::Result decoded = decoder.Decode(body.data(), body.size(), *frame);
            if (decoded == TJpegDecoder::Result::Ok) {
                context.Deliver(std::move(frame));
                result.DeliveredFrames = true;
                shown = true;
            } else {
                lastError = decoded == TJpegDecoder::Result::BadSize
                    ? "The camera sent a picture of an impossible size"
                    : "The camera sent something that is not a picture";
            }
        } else {
            lastError = fetcher.Error();
        }
        // Any frame that is shown starts the count again.
        failures = shown ? 0 : failures + 1;
        if (failures >= failureLimit) {
            // If frames had already arrived, the stream is reported as lost; otherwise the camera
            // is reported as never reached.
            result.Status = result.DeliveredFrames ? rvssStreamLost : rvssConnectFailed;
            result.Error = lastError;
            return result;
        }
        const auto now = Clock::now();
        // When the fetch outlasted the interval, there is no sleep and the next fetch starts at
        // once. Sleep returning false ends the source.
        if (due > now && !context.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(due - now)))
            return result;
    }
}
