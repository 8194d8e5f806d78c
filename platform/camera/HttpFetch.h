#pragma once
// One picture fetched over HTTP: the camera's login (Basic or Digest), its agent, bounded
// waits and a stop request. Keeps its connection between fetches.

#include "platform/camera/CameraStream.h"
#include "platform/net/HttpSession.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class THttpFetcher
{
public:
    enum class Result { Ok, Truncated, AuthFailed, Failed, Aborted };

    THttpFetcher(const TStreamConfig& config, std::function<bool()> aborted);
    THttpFetcher(const THttpFetcher&) = delete;
    THttpFetcher& operator=(const THttpFetcher&) = delete;

    // The body lands in Body(); Error() tells a failure in the user's words.
    Result Fetch(const std::string& url);
    const std::vector<uint8_t>& Body() const { return FSession.Body(); }
    const std::string& Error() const { return FError; }

    static constexpr size_t kMaxBody = 32u << 20;

private:
    const TStreamConfig& FConfig;
    std::function<bool()> FAborted;
    net::THttpSession FSession;
    std::string FError;
};
