#pragma once
// The camera view's picture as its paint hook sees it: the latest frame at the
// camera's own resolution, with a pen and straight lines to draw on it.
//
// The view hands it the shared camera frame without copying it: what the hook draws is
// kept aside as points until someone asks for the whole picture, so the camera frame
// (and the snapshot taken from it) is never changed and a frame without lines on it
// is never copied.

#include "platform/camera/RVMBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TRVColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
};

// A pixel drawn on a shared frame: its element index and its colour.
struct TRVDrawnPoint {
    uint32_t Index = 0;
    TRVColor Color {};
};

class TRVVideoFrame
{
public:
    int32_t Width() const { return Base().Width(); }
    int32_t Height() const { return Base().Height(); }
    // The picture with all that was drawn on it, BGRA, alpha 255. Made on first use;
    // later lines are drawn straight into it.
    const TRVMBitmap& Picture() const;
    TRVMBitmap& Picture();

    // Takes a copy of the frame's size and its blue, green and red bytes.
    void AssignFrame(const TRVMBitmap& frame);
    // Shows the frame itself (opaque, as the camera's decoders make it), which is never
    // written; nothing drawn yet.
    void ShareFrame(std::shared_ptr<const TRVMBitmap> frame);

    // What the points of Drawn() are drawn on, and the points themselves in the order
    // drawn; Drawn() is empty once the whole picture was made.
    const TRVMBitmap& Base() const;
    const std::vector<TRVDrawnPoint>& Drawn() const { return FDrawn; }

    // A pen of one pixel.
    void SetPenColor(TRVColor color) { FPen = color; }
    TRVColor PenColor() const { return FPen; }

    void MoveTo(int32_t x, int32_t y);
    // Draws from the pen position to (x, y) without painting (x, y), clipped to the picture,
    // then moves the pen there. Horizontal, vertical and slanted lines.
    void LineTo(int32_t x, int32_t y);

private:
    void Plot(int32_t x, int32_t y);
    void MakePicture() const;

    std::shared_ptr<const TRVMBitmap> FShared; // while set and not yet copied, the base
    mutable TRVMBitmap FPicture;
    mutable bool FOwn = true; // FPicture is the picture
    mutable std::vector<TRVDrawnPoint> FDrawn;
    TRVColor FPen {};
    int32_t FPenX = 0;
    int32_t FPenY = 0;
};
