#pragma once
// A decoded picture converted to a BGRA frame by swscale, in bands of rows: each band is
// told as soon as it is written, so the view can take it while it is fresh in the cache.

#include "platform/av/AvResource.h"
#include "platform/camera/RVMBitmap.h"

#include <cstdint>
#include <functional>

class TFrameConverter
{
public:
    // Told how many rows from the top are final: 0 first, before anything is written,
    // then more and more, the last the frame's height.
    using TRowsDone = std::function<void(const TRVMBitmap& frame, int32_t rows)>;

    // frame becomes decoded's size, with the pixels one whole-picture sws_scale call
    // gives. False when swscale cannot convert it; the frame is then not to be shown.
    // The conversion context is kept for the next picture of the same size and format.
    bool Convert(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone = {});

private:
    bool Banded(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone);

    av::SwsPtr FSws;
    av::FramePtr FTarget;
};
