#pragma once
// Row kernels of the view's scaler: the sums of a band of source rows per byte, and the
// means of one result row from them. Vector versions are chosen at run time; all of
// them give the same bytes.

#include <cstddef>
#include <cstdint>

// What the means of one result row read. Column c's four lane sums are at Sums + 4 c;
// the buffer is zero for 16 columns past the picture, so reads may run over.
struct TScaleRow {
    uint16_t* Sums;
    // Taps[x * Widest + k]: where in Sums the k-th column of box x starts; a box narrower
    // than Widest takes its remaining taps from a zero column.
    const int32_t* Taps;
    int32_t Widest;
    // Spans[2 x]: where box x starts in Sums, Spans[2 x + 1]: 16 - its width; 4 pixels of
    // padding past Width read as empty boxes.
    const int32_t* Spans;
    // Per lane of each pixel, 4 pixels of padding past Width: (sum + half) * scale / 65536.
    const uint16_t* Halves;
    const uint16_t* Scales;
    int32_t Width;
    uint8_t* Out; // Width opaque BGRA pixels
    // Narrow 2 where every box has at most 2 columns, else 0: then a kernel may keep the sums
    // of columns c and c + 1 at Sums + Region + 4 c, for c < Columns (Region holds Columns
    // + 4 of them), and Offsets[x] is where box x's sums are, in Sums or there (4 pixels of
    // padding past Width read as empty boxes).
    int32_t Narrow;
    int32_t Columns;
    int32_t Region;
    const int32_t* Offsets;
};

struct TScaleRowKernels {
    const char* Name;
    // sums[i] = the sum over r < rows of first[r * stride + i], for i < n, each below 2^16.
    void (*SumRows)(const uint8_t* first, size_t stride, int32_t rows, size_t n, uint16_t* sums);
    // The rounded means of a row of boxes of up to 16 columns.
    void (*MeansRow)(const TScaleRow& row);
};

// Every kernel set this processor can run, the plain vector one first; the last is the
// fastest. None where the machine has no vector unit the kernels know.
const TScaleRowKernels* const* ScaleRowKernelSets(int& count);
const TScaleRowKernels* BestScaleRowKernels();
