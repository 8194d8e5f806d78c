#pragma once
// The camera view's picture as its paint hook sees it: the latest frame at the
// camera's own resolution, with a pen and straight lines to draw on it.

#include "platform/camera/RVMBitmap.h"

#include <cstdint>

struct TRVColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
};

class TRVVideoFrame {
public:
    int32_t Width() const { return FPicture.Width(); }
    int32_t Height() const { return FPicture.Height(); }
    // BGRA bytes; alpha is always 255 in a picture.
    const TRVMBitmap& Picture() const { return FPicture; }
    TRVMBitmap& Picture() { return FPicture; }

    // Takes the frame's size and its blue, green and red bytes; alpha is dropped.
    void AssignFrame(const TRVMBitmap& frame);

    // A pen of one pixel.
    void SetPenColor(TRVColor color) { FPen = color; }
    TRVColor PenColor() const { return FPen; }

    void MoveTo(int32_t x, int32_t y);
    // Draws from the pen position to (x, y) without painting (x, y), clipped to the picture,
    // then moves the pen there. Horizontal, vertical and slanted lines.
    void LineTo(int32_t x, int32_t y);

private:
    void Plot(int32_t x, int32_t y);

    TRVMBitmap FPicture;
    TRVColor FPen{};
    int32_t FPenX = 0;
    int32_t FPenY = 0;
};
