#pragma once
// The two optional filters the detector runs on each frame before comparing it.
// Both work in place, in integers only, and keep no state between calls.

#include "platform/camera/RVMBitmap.h"

#include <cstddef>
#include <cstdint>

// Turns the frame into a relief: Depth + 1 passes, none when Depth is negative.
// Allocates nothing.
void Emboss(TRVMBitmap& Bmp, int32_t Depth);

// Replaces every pixel by the clamped, scaled response of the kernel (1 3 1 / 3 -16 3 / 1 3 1)
// on the greys; interior pixels become opaque grey, the border black with alpha 0.
void EdgeDetect(TRVMBitmap& Bmp, int32_t Gain);

// (B + G + R) div 3 of the pixel at element Index.
uint8_t PixelGray(const TRVMBitmap& Bmp, size_t Index);
