#pragma once
// One picture fetched over HTTP with libcurl: the camera's login (Basic or Digest),
// its agent, bounded waits and a stop request. Keeps its connection between fetches.

#include "platform/camera/CameraStream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class THttpFetcher
{
public:
    enum class Result { Ok, Truncated, AuthFailed, Failed, Aborted };

    THttpFetcher(const TStreamConfig& config, std::function<bool()> aborted);
    ~THttpFetcher();
    THttpFetcher(const THttpFetcher&) = delete;
    THttpFetcher& operator=(const THttpFetcher&) = delete;

    // The body lands in Body(); Error() tells a failure in the user's words.
    Result Fetch(const std::string& url);
    const std::vector<uint8_t>& Body() const { return FBody; }
    const std::string& Error() const { return FError; }

    static constexpr size_t kMaxBody = 32u << 20;

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);

    const TStreamConfig& FConfig;
    std::function<bool()> FAborted;
    void* FCurl;
    std::vector<uint8_t> FBody;
    std::string FError;
    bool FTooLarge = false;
};
