/*
 * Lets the paint hook draw on a shared camera frame without changing it. Plots on a shared base
 * are recorded in FDrawn, and MakePicture copies the base and replays them when the whole picture
 * is asked for. From then on FOwn is set and plots write straight into FPicture. AssignFrame
 * instead copies at once.
 */
#include "platform/camera/RVVideoFrame.h"

#include <cstdlib>

void TRVVideoFrame::AssignFrame(const TRVMBitmap& frame)
{
    FShared.reset();
    FDrawn.clear();
    FPicture.Assign(frame);
    FOwn = true;
    // A filtered detector frame may carry alpha 0; a picture is opaque. Camera frames
    // come opaque from their decoders and are shared as they are.
    uint8_t* p = FPicture.Data();
    const size_t n = FPicture.ByteCount();
    // Byte 3 of every four is alpha.
    for (size_t i = 3; i < n; i += 4)
        p[i] = 255;
}

void TRVVideoFrame::ShareFrame(std::shared_ptr<const TRVMBitmap> frame)
{
    FShared = std::move(frame);
    FDrawn.clear();
    // A null frame leaves an owned 0 x 0 picture.
    FOwn = FShared == nullptr;
    if (FOwn)
        FPicture.SetSize(0, 0);
}

const TRVMBitmap& TRVVideoFrame::Base() const
{
    return FOwn ? FPicture : *FShared;
}

void TRVVideoFrame::MakePicture() const
{
    if (FOwn)
        return;
    FPicture.Assign(*FShared);
    uint8_t* data = FPicture.Data();
    for (const TRVDrawnPoint& point : FDrawn) {
        // Index counts pixels (y x Width + x), so it is scaled by four bytes.
        uint8_t* p = data + static_cast<size_t>(point.Index) * 4;
        p[0] = point.Color.Blue;
        p[1] = point.Color.Green;
        p[2] = point.Color.Red;
        p[3] = 255;
    }
    FDrawn.clear();
    FOwn = true;
}

const TRVMBitmap& TRVVideoFrame::Picture() const
{
    MakePicture();
    return FPicture;
}

TRVMBitmap& TRVVideoFrame::Picture()
{
    MakePicture();
    return FPicture;
}

void TRVVideoFrame::MoveTo(int32_t x, int32_t y)
{
    FPenX = x;
    FPenY = y;
}

void TRVVideoFrame::Plot(int32_t x, int32_t y)
{
    const TRVMBitmap& base = Base();
    if (x < 0 || y < 0 || x >= base.Width() || y >= base.Height())
        return;
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(base.Width()) + static_cast<size_t>(x);
    if (!FOwn) {
        FDrawn.push_back({ static_cast<uint32_t>(index), FPen });
        // Lines over much of the picture are cheaper drawn into a copy.
        if (FDrawn.size() * 8 > static_cast<size_t>(base.Width()) * static_cast<size_t>(base.Height()))
            MakePicture();
        return;
    }
    uint8_t* p = FPicture.Data() + index * 4;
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
    // 64-bit differences keep a line from INT32_MIN to INT32_MAX from overflowing.
    const int64_t dx = std::llabs(int64_t { x } - x0);
    const int64_t dy = -std::llabs(int64_t { y } - y0);
    const int64_t sx = x0 < x ? 1 : -1;
    const int64_t sy = y0 < y ? 1 : -1;
    int64_t err = dx + dy;
    // Only horizontal or vertical lines wholly outside are skipped; all other lines are walked,
    // and Plot clips each point.
    if (dy == 0 && (y0 < 0 || y0 >= Height())) {
        FPenX = x;
        FPenY = y;
        return; // wholly outside: nothing to clip into
    }
    if (dx == 0 && (x0 < 0 || x0 >= Width())) {
        FPenX = x;
        FPenY = y;
        return;
    }
    // The loop ends before plotting (x, y): from (0, 0) to (3, 0) it plots x = 0, 1 and 2.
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
