#pragma once
// Our own conversion of 4:2:0 pictures (three planes, chroma of 2 x 2 pixels shared) to
// opaque BGRA with the BT.601 equations, in place of swscale where the processor has
// AVX2. Fixed point, every channel within 1 of the exactly rounded equation.

#include <cstddef>
#include <cstdint>

enum class TYuvRange {
    Limited, // Y 16..235, U and V 16..240
    Full, // every channel 0..255
};

// A decoded picture's planes: U and V have (Width + 1) / 2 x (Height + 1) / 2 samples.
// Rows are read up to their width only; strides may be larger (or negative).
struct TYuvPlanes {
    const uint8_t* Y;
    const uint8_t* U;
    const uint8_t* V;
    ptrdiff_t YStride;
    ptrdiff_t UStride;
    ptrdiff_t VStride;
    int32_t Width;
    int32_t Height;
};

// True when the vector converter runs on this processor for pictures this wide.
bool YuvToBgraTakes(int32_t width);

// Rows [top, bottom) of the picture into out, Width x Height packed BGRA pixels (row 0 at
// out); top is even. The vector unit where YuvToBgraTakes(planes.Width), else one pixel
// at a time (the same bytes, many times slower).
void YuvToBgraRows(const TYuvPlanes& planes, TYuvRange range, int32_t top, int32_t bottom, uint8_t* out);

// One pixel, with the very arithmetic the vector converter does: blue, green, red, 255.
void YuvToBgraPixel(uint8_t y, uint8_t u, uint8_t v, TYuvRange range, uint8_t* bgra);
