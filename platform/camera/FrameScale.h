#pragma once
// A picture made smaller for the screen: each pixel of the result is the mean of the
// box of source pixels it covers, with the points drawn on the source counted as they
// were drawn. Plain C++ (SSE2 where the machine has it), for the camera's worker thread.

#include "platform/camera/RVMBitmap.h"
#include "platform/camera/RVVideoFrame.h"

#include <cstdint>
#include <vector>

// target becomes width x height, opaque; 0 < width <= source width and 0 < height <=
// source height, else target becomes a copy of source with the points drawn on it.
void ScaleDown(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, int32_t width, int32_t height,
    TRVMBitmap& target);
