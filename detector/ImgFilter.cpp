#include "detector/ImgFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kColourBytes = 0x00FFFFFF00FFFFFFull;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// Two pixels at once: each colour byte becomes ((255 - q) + p) div 2, alpha stays p's.
inline uint64_t embossPair(uint64_t p, uint64_t q)
{
    const uint64_t a = ~q;
    const uint64_t half = (a & p) + (((a ^ p) >> 1) & kLowBits); // floor((a + p) / 2) per byte
    return (half & kColourBytes) | (p & ~kColourBytes);
}

inline uint8_t embossByte(uint8_t p, uint8_t q)
{
    return static_cast<uint8_t>(((255 - q) + p) / 2);
}

void embossRow(uint8_t* row, const uint8_t* below, int32_t width)
{
    // Pixels whose partner is three columns to the right; the partner row is untouched by this pass.
    const int32_t shifted = std::max(width - 3, 0);
    int32_t x = 0;
    for (; x + 2 <= shifted; x += 2) {
        uint64_t p;
        uint64_t q;
        std::memcpy(&p, row + 4 * x, 8);
        std::memcpy(&q, below + 4 * (x + 3), 8);
        p = embossPair(p, q);
        std::memcpy(row + 4 * x, &p, 8);
    }
    for (; x < width; ++x) {
        const uint8_t* q = below + 4 * std::min(x + 3, width - 1);
        uint8_t* p = row + 4 * x;
        p[0] = embossByte(p[0], q[0]);
        p[1] = embossByte(p[1], q[1]);
        p[2] = embossByte(p[2], q[2]);
    }
}

} // namespace

uint8_t PixelGray(const TRVMBitmap& Bmp, size_t Index)
{
    const uint8_t* p = Bmp.Data() + Index * 4;
    return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

void Emboss(TRVMBitmap& Bmp, int32_t Depth)
{
    const int32_t w = Bmp.Width();
    const int32_t h = Bmp.Height();
    if (w <= 0 || h < 2)
        return;
    const size_t stride = static_cast<size_t>(w) * 4;
    uint8_t* data = Bmp.Data();
    for (int64_t pass = 0; pass <= int64_t{Depth}; ++pass)
        for (int32_t y = 0; y + 1 < h; ++y)
            embossRow(data + stride * static_cast<size_t>(y), data + stride * static_cast<size_t>(y + 1), w);
}

void EdgeDetect(TRVMBitmap& Bmp, int32_t Gain)
{
    const int32_t w = Bmp.Width();
    const int32_t h = Bmp.Height();
    TRVMBitmap work(w, h);
    if (w > 2 && h > 2) {
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        std::vector<uint8_t> grey(pixels);
        for (size_t i = 0; i < pixels; ++i)
            grey[i] = PixelGray(Bmp, i);
        const size_t uw = static_cast<size_t>(w);
        for (int32_t y = 1; y + 1 < h; ++y) {
            const uint8_t* up = grey.data() + uw * static_cast<size_t>(y - 1);
            const uint8_t* mid = up + uw;
            const uint8_t* down = mid + uw;
            uint8_t* out = work.Data() + uw * static_cast<size_t>(y) * 4;
            for (int32_t x = 1; x + 1 < w; ++x) {
                const int32_t s = up[x - 1] + 3 * up[x] + up[x + 1] + 3 * mid[x - 1] - 16 * mid[x] + 3 * mid[x + 1]
                    + down[x - 1] + 3 * down[x] + down[x + 1];
                const int64_t v = std::clamp<int64_t>(int64_t{s} * Gain / 9, 0, 255);
                uint8_t* p = out + 4 * x;
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
                p[3] = 255;
            }
        }
    }
    // Same size, so taking the work frame's buffer is the same as copying every pixel.
    Bmp = std::move(work);
}
