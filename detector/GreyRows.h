#pragma once
// Row kernels of the detector's cell means: they add each pixel's grey, (B + G + R) div 3,
// to a per-column 16-bit sum, optionally copying the row on the way. Vector versions are
// chosen at run time; all of them give the same sums.

#include <cstdint>

struct TGreyRowKernels {
    const char* Name;
    // sums[x] += grey(src pixel x) for x in [0, n).
    void (*AddRow)(const uint8_t* src, uint16_t* sums, int32_t n);
    // The greys of last's n pixels go to lastSums, then src's pixels are copied over both
    // cur and last and their greys go to curSums.
    void (*SwapInRow)(
        const uint8_t* src, uint8_t* cur, uint8_t* last, uint16_t* curSums, uint16_t* lastSums, int32_t n);
};

// Every kernel set this processor can run, the plain one first; the last is the fastest.
const TGreyRowKernels* const* GreyRowKernelSets(int& count);
const TGreyRowKernels& BestGreyRowKernels();
