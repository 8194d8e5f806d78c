#pragma once
// Row kernels of the detector: each pixel's grey, (B + G + R) div 3, kept one byte a pixel
// for the next frame and added to per-column 16-bit sums for the cell means. Vector
// versions are chosen at run time; all of them give the same bytes and sums.

#include <cstdint>
#include <utility>
#include <vector>

// A frame reduced to what the detector compares it by: one grey byte a pixel, rows packed.
class TGreyFrame
{
public:
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    uint8_t* Data() { return FGreys.data(); }
    const uint8_t* Data() const { return FGreys.data(); }
    // New size without clearing (for writers that fill every byte); keeps a big enough buffer.
    void Resize(int32_t width, int32_t height);
    // Trades pixels and size with other; each object stays where it is.
    void Swap(TGreyFrame& other) noexcept
    {
        std::swap(FWidth, other.FWidth);
        std::swap(FHeight, other.FHeight);
        FGreys.swap(other.FGreys);
    }

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FGreys;
};

struct TGreyRowKernels {
    const char* Name;
    // greys[x] = grey(src pixel x) for x in [0, n).
    void (*StoreRow)(const uint8_t* src, uint8_t* greys, int32_t n);
    // lastSums[x] += last[x], next[x] = grey(src pixel x) and curSums[x] += next[x].
    void (*CompareRow)(
        const uint8_t* src, const uint8_t* last, uint8_t* next, uint16_t* curSums, uint16_t* lastSums, int32_t n);
};

// Every kernel set this processor can run, the plain one first; the last is the fastest.
const TGreyRowKernels* const* GreyRowKernelSets(int& count);
const TGreyRowKernels& BestGreyRowKernels();
