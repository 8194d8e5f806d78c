/*
 * Gives pixel access, the emboss and edge filters, and a Detector that takes one frame through
 * filtering, per-cell means, the changed and selected cell masks, the alarm and the post count. It
 * also draws the outline of the selected cells. GetImage must see frames in order: it compares
 * each one with LastFrame and then replaces LastFrame, while a frame of a new size only replaces
 * it. Outline reads the grid size from NewFrame and the cells from SelMask as the last GetImage
 * left them.
 */
#pragma once
// A plain, slow reading of the filters and the per-frame detector work, pixel by pixel,
// kept as the yardstick the fast code is compared against.

#include "platform/camera/RVMBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ref
{

// Address of pixel (x, y) in a bitmap of four bytes per pixel with rows packed at Width*4 bytes;
// the sizes are widened to size_t before multiplying, and the caller keeps x and y inside the
// bitmap.
inline uint8_t* Px(TRVMBitmap& b, int32_t x, int32_t y)
{
    return b.Data() + (static_cast<size_t>(y) * static_cast<size_t>(b.Width()) + static_cast<size_t>(x)) * 4;
}

inline const uint8_t* Px(const TRVMBitmap& b, int32_t x, int32_t y)
{
    return b.Data() + (static_cast<size_t>(y) * static_cast<size_t>(b.Width()) + static_cast<size_t>(x)) * 4;
}

// The truncated mean of the first three bytes, for example 10, 11 and 13 give 34/3 = 11.
inline int32_t Grey(const uint8_t* p)
{
    return (p[0] + p[1] + p[2]) / 3;
}

// Runs depth + 1 passes, with the bound in 64 bits so a depth of INT32_MAX cannot overflow; a
// negative depth runs none. Each pass averages every pixel above the last row with the inverse of
// the pixel one row down and three columns right, clamped to the last column. For example, p = 100
// and q = 60 give (195 + 100)/2 = 147. Rows go top down, so the row below still holds the previous
// pass; alpha is untouched.
inline void Emboss(TRVMBitmap& bmp, int32_t depth)
{
    for (int64_t pass = 0; pass < int64_t { depth } + 1; ++pass)
        for (int32_t y = 0; y <= bmp.Height() - 2; ++y)
            for (int32_t x = 0; x <= bmp.Width() - 1; ++x) {
                uint8_t* p = Px(bmp, x, y);
                const uint8_t* q = Px(bmp, std::min(x + 3, bmp.Width() - 1), y + 1);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(((255 - q[c]) + p[c]) / 2);
            }
}

// The kernel's weights sum to zero, so a flat area gives 0. As an example, one neighbour at 255
// beside the centre on black gives 3*255 = 765, times gain 10 over 9 is 850, which clamps to 255.
// Only interior pixels of work are written, and the result then replaces bmp.
inline void EdgeDetect(TRVMBitmap& bmp, int32_t gain)
{
    TRVMBitmap work(bmp.Width(), bmp.Height());
    static const int32_t kernel[3][3] = { { 1, 3, 1 }, { 3, -16, 3 }, { 1, 3, 1 } };
    for (int32_t y = 1; y <= bmp.Height() - 2; ++y)
        for (int32_t x = 1; x <= bmp.Width() - 2; ++x) {
            int32_t s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += kernel[dy + 1][dx + 1] * Grey(Px(bmp, x + dx, y + dy));
            int64_t v = int64_t { s } * int64_t { gain } / 9;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            uint8_t* p = Px(work, x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
            p[3] = 255;
        }
    bmp.Assign(work);
}

// The detector's fields and its per-frame steps, read literally.
struct Detector {
    bool FDetected = false;
    bool FEmboss = false;
    bool FEdgeDetect = false;
    int32_t FEmbossValue = 3;
    int32_t FEdgeDetectValue = 10;
    int32_t FNeighborLevel = 5;
    int32_t FNoiseReductionLevel = 2;
    int32_t FDetectThreshold = 12;
    TRVMBitmap NewFrame;
    TRVMBitmap LastFrame;
    std::vector<uint8_t> Frame1, Frame2, MoveMask, SelMask;
    int32_t GridCellWidth = 10;
    int32_t GridCellHeight = 10;
    int32_t GridCellPixelCount = 100;
    int Posts = 0;

    // Grows the four cell arrays to one entry per pixel but never shrinks them, so entries beyond
    // the current grid keep earlier values and new ones start at zero.
    void InitArrays()
    {
        const size_t p = static_cast<size_t>(NewFrame.Width()) * static_cast<size_t>(NewFrame.Height());
        if (Frame1.size() < p) {
            Frame1.resize(p);
            Frame2.resize(p);
            MoveMask.resize(p);
            SelMask.resize(p);
        }
    }

    // Rounds sum/n to nearest using the remainder: 2r above n rounds up, and 2r equal to n rounds
    // up only from an odd quotient; n must be positive.
    static uint8_t Mean(int64_t sum, int64_t n)
    {
        const int64_t q = sum / n;
        const int64_t r = sum % n;
        return static_cast<uint8_t>((2 * r > n || (2 * r == n && q % 2 == 1)) ? q + 1 : q);
    }

    void GetImage(const TRVMBitmap& img)
    {
        // The filters work on a copy of the camera image, emboss before edge detection.
        NewFrame.Assign(img);
        if (FEmboss)
            ref::Emboss(NewFrame, FEmbossValue);
        if (FEdgeDetect)
            ref::EdgeDetect(NewFrame, FEdgeDetectValue);
        InitArrays();
        // A size change, including the first frame against an empty LastFrame, only stores the
        // frame, so the cell loops never read past LastFrame's pixels.
        if (NewFrame.Width() != LastFrame.Width() || NewFrame.Height() != LastFrame.Height()) {
            LastFrame.Assign(NewFrame);
            return;
        }
        // Partial cells at the right and bottom are ignored, and a cell larger than the frame
        // leaves zero columns or rows.
        const int32_t cols = NewFrame.Width() / GridCellWidth;
        const int32_t rows = NewFrame.Height() / GridCellHeight;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j) {
                int64_t sumNew = 0;
                int64_t sumLast = 0;
                for (int32_t y = i * GridCellHeight; y < (i + 1) * GridCellHeight; ++y)
                    for (int32_t x = j * GridCellWidth; x < (j + 1) * GridCellWidth; ++x) {
                        sumNew += Grey(Px(NewFrame, x, y));
                        sumLast += Grey(Px(LastFrame, x, y));
                    }
                const size_t k = static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j);
                Frame1[k] = Mean(sumNew, GridCellPixelCount);
                Frame2[k] = Mean(sumLast, GridCellPixelCount);
            }
        for (int32_t k = 0; k < cols * rows; ++k)
            MoveMask[k] = std::abs(Frame1[k] - Frame2[k]) > FNoiseReductionLevel ? 255 : 0;
        int32_t count = 0;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j) {
                const int32_t k = i * cols + j;
                SelMask[k] = 0;
                if (MoveMask[k] == 0)
                    continue;
                int32_t n = 0;
                // With a level of zero or below, neighbours are not counted, and n = 0 meets the
                // level, so every changed cell is selected.
                if (FNeighborLevel > 0)
                    for (int di = -1; di <= 1; ++di)
                        for (int dj = -1; dj <= 1; ++dj) {
                            const int32_t ii = i + di;
                            const int32_t jj = j + dj;
                            if ((di != 0 || dj != 0) && ii >= 0 && ii < rows && jj >= 0 && jj < cols
                                && MoveMask[ii * cols + jj] != 0)
                                ++n;
                        }
                if (n >= FNeighborLevel) {
                    SelMask[k] = 255;
                    ++count;
                }
            }
        // The count must exceed the threshold, and a post is counted only when the alarm state
        // changes.
        const bool detected = count > FDetectThreshold;
        if (detected != FDetected) {
            FDetected = detected;
            ++Posts;
        }
        // The filtered frame becomes the reference for the next comparison.
        LastFrame.Assign(NewFrame);
    }

    // The painter's red sides into picture (the view's frame, as large as NewFrame or not).
    void Outline(TRVMBitmap& picture) const
    {
        // The grid comes from NewFrame's size, which may differ from the picture's; plot drops any
        // point outside the picture.
        const int32_t cols = NewFrame.Width() / GridCellWidth;
        const int32_t rows = NewFrame.Height() / GridCellHeight;
        const auto selected = [&](int32_t i, int32_t j) {
            return SelMask[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)] != 0;
        };
        const auto plot = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height())
                return;
            uint8_t* p = Px(picture, x, y);
            p[0] = p[1] = 0;
            p[2] = p[3] = 255;
        };
        // Each side without its end point.
        const auto down = [&](int32_t x, int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; ++y)
                plot(x, y);
        };
        const auto across = [&](int32_t x0, int32_t x1, int32_t y) {
            for (int32_t x = x0; x < x1; ++x)
                plot(x, y);
        };
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j) {
                if (!selected(i, j))
                    continue;
                const int32_t x0 = j * GridCellWidth;
                const int32_t y0 = i * GridCellHeight;
                const int32_t x1 = x0 + GridCellWidth;
                const int32_t y1 = y0 + GridCellHeight;
                // A side is drawn only toward an unselected cell inside the grid, so a border
                // between a selected and an unselected cell is drawn once, by the selected cell,
                // and the grid's outer edge never is.
                if (j + 1 < cols && !selected(i, j + 1))
                    down(x1, y0, y1);
                if (j > 0 && !selected(i, j - 1))
                    down(x0, y0, y1);
                if (i + 1 < rows && !selected(i + 1, j))
                    across(x0, x1, y1);
                if (i > 0 && !selected(i - 1, j))
                    across(x0, x1, y0);
            }
    }
};

} // namespace ref
