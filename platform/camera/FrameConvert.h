#pragma once
// A decoded picture converted to a BGRA frame, in bands of rows: each band is told as soon
// as it is written, so the view can take it while it is fresh in the cache. 4:2:0 pictures
// (yuv420p, yuvj420p) go through our own vector converter where the processor runs it,
// everything else through swscale.

#include "platform/av/AvResource.h"
#include "platform/camera/RVMBitmap.h"

#include <cstdint>
#include <functional>

// Fastest: our own converter wherever it takes the picture; Swscale: swscale for all.
enum class TConvertRoad { Fastest, Swscale };

class TFrameConverter
{
public:
    explicit TFrameConverter(TConvertRoad road = TConvertRoad::Fastest)
        : FRoad(road)
    {
    }

    // Told how many rows from the top are final: 0 first, before anything is written,
    // then more and more, the last the frame's height.
    using TRowsDone = std::function<void(const TRVMBitmap& frame, int32_t rows)>;

    // frame becomes decoded's size. Through swscale, with the pixels one whole-picture
    // sws_scale call gives; through our own converter, with BT.601's (limited range for
    // yuv420p, full for yuvj420p) within 1 per channel. False when neither can convert it;
    // the frame is then not to be shown. The swscale context is kept for the next picture
    // of the same size and format.
    bool Convert(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone = {});

private:
    bool OwnRoad(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone);
    bool Banded(const AVFrame& decoded, TRVMBitmap& frame, const TRowsDone& rowsDone);

    TConvertRoad FRoad;
    av::SwsPtr FSws;
    av::FramePtr FTarget;
};
