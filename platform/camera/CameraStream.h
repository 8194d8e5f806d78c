#pragma once
// What a stream's source sees of the camera: its settings, taken when the stream
// starts, the stop request, and where its frames go.

#include "platform/camera/RVCameraTypes.h"
#include "platform/camera/RVMBitmap.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TStreamConfig {
    std::string Url; // resolved, without credentials
    std::string UserName;
    std::string UserPassword;
    std::vector<std::string> ImageUrls; // cycled still images; empty for a stream
    std::string Agent;
    std::string WebcamDevice; // the video node of a webcam; empty for every other source
    bool IsFile = false;
    std::chrono::milliseconds ConnectTimeout { 10000 };
    std::chrono::milliseconds ReadTimeout { 10000 };
    std::chrono::milliseconds StillImageInterval { 200 };
    std::vector<std::chrono::milliseconds> ReconnectPauses;
};

struct TSourceResult {
    int Status = rvssOK;
    std::string Error; // for the user: never holds credentials
    bool DeliveredFrames = false;
    bool StillPicture = false; // the address holds one picture, to be polled
};

class TStreamContext
{
public:
    virtual ~TStreamContext() = default;
    virtual const TStreamConfig& Config() const = 0;
    virtual bool Aborted() const = 0;
    // Sleeps, waking early for a stop; false when stopped.
    virtual bool Sleep(std::chrono::milliseconds time) = 0;
    // A buffer to decode the next frame into, told as a new frame (FrameRows 0); nothing
    // else uses it meanwhile.
    virtual std::shared_ptr<TRVMBitmap> NextFrame() = 0;
    // While a frame is decoded into that buffer: its rows from the top up to rows are final
    // (0: a new frame begins).
    virtual void FrameRows(const TRVMBitmap& frame, int32_t rows) = 0;
    // Hands the decoded frame to the frame event, then to the view and the snapshot.
    virtual void Deliver(std::shared_ptr<TRVMBitmap> frame) = 0;
};

// HTTP streams, RTSP, files and webcams through FFmpeg. An HTTP address that holds one
// picture ends at once with StillPicture set.
TSourceResult RunAvSource(TStreamContext& context);
// Still images fetched in turn at a steady pace until stopped.
TSourceResult RunStillSource(TStreamContext& context, const std::vector<std::string>& urls);
