#include "platform/camera/RVVideoFrame.h"

#include <cstdlib>

void TRVVideoFrame::AssignFrame(const TRVMBitmap& frame)
{
    FPicture.Assign(frame);
    uint8_t* p = FPicture.Data();
    const size_t n = FPicture.ByteCount();
    for (size_t i = 3; i < n; i += 4)
        p[i] = 255;
}

void TRVVideoFrame::MoveTo(int32_t x, int32_t y)
{
    FPenX = x;
    FPenY = y;
}

void TRVVideoFrame::Plot(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= FPicture.Width() || y >= FPicture.Height())
        return;
    uint8_t* p = FPicture.Data() + (static_cast<size_t>(y) * static_cast<size_t>(FPicture.Width()) + static_cast<size_t>(x)) * 4;
    p[0] = FPen.Blue;
    p[1] = FPen.Green;
    p[2] = FPen.Red;
    p[3] = 255;
}

void TRVVideoFrame::LineTo(int32_t x, int32_t y)
{
    // Bresenham; the last point is left out, as a one-pixel pen does.
    int64_t x0 = FPenX;
    int64_t y0 = FPenY;
    const int64_t dx = std::llabs(int64_t{x} - x0);
    const int64_t dy = -std::llabs(int64_t{y} - y0);
    const int64_t sx = x0 < x ? 1 : -1;
    const int64_t sy = y0 < y ? 1 : -1;
    int64_t err = dx + dy;
    if (dy == 0 && (y0 < 0 || y0 >= FPicture.Height())) {
        FPenX = x;
        FPenY = y;
        return; // wholly outside: nothing to clip into
    }
    if (dx == 0 && (x0 < 0 || x0 >= FPicture.Width())) {
        FPenX = x;
        FPenY = y;
        return;
    }
    while (x0 != x || y0 != y) {
        Plot(static_cast<int32_t>(x0), static_cast<int32_t>(y0));
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    FPenX = x;
    FPenY = y;
}
