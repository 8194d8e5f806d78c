#pragma once
// The two optional filters the detector runs on each frame before comparing it.
// Both work in place, in integers only, and keep no state between calls.

#include "platform/camera/RVMBitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Turns the frame into a relief: Depth + 1 passes, none when Depth is negative.
// Allocates nothing. Passes end early once one changes nothing, since every later one
// would give the same frame.
void Emboss(TRVMBitmap& Bmp, int32_t Depth);
// As above; Stop is asked before every pass, and true ends the passes at once, the
// frame half done. Returns false when stopped.
bool Emboss(TRVMBitmap& Bmp, int32_t Depth, const std::function<bool()>& Stop);

// Replaces every pixel by the clamped, scaled response of the kernel (1 3 1 / 3 -16 3 / 1 3 1)
// on the greys; interior pixels become opaque grey, the border black with alpha 0.
void EdgeDetect(TRVMBitmap& Bmp, int32_t Gain);

// (B + G + R) div 3 of the pixel at element Index.
uint8_t PixelGray(const TRVMBitmap& Bmp, size_t Index);
