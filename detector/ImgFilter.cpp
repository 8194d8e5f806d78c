#include "detector/ImgFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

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

// Returns whether any byte changed.
bool embossRow(uint8_t* row, const uint8_t* below, int32_t width)
{
    uint64_t changed = 0;
    // Pixels whose partner is three columns to the right; the partner row is untouched by this pass.
    const int32_t shifted = std::max(width - 3, 0);
    int32_t x = 0;
    for (; x + 2 <= shifted; x += 2) {
        uint64_t p;
        uint64_t q;
        std::memcpy(&p, row + 4 * x, 8);
        std::memcpy(&q, below + 4 * (x + 3), 8);
        const uint64_t e = embossPair(p, q);
        changed |= e ^ p;
        std::memcpy(row + 4 * x, &e, 8);
    }
    for (; x < width; ++x) {
        const uint8_t* q = below + 4 * std::min(x + 3, width - 1);
        uint8_t* p = row + 4 * x;
        for (int c = 0; c < 3; ++c) {
            const uint8_t e = embossByte(p[c], q[c]);
            changed |= uint64_t { static_cast<uint8_t>(e ^ p[c]) };
            p[c] = e;
        }
    }
    return changed != 0;
}

} // namespace

uint8_t PixelGray(const TRVMBitmap& Bmp, size_t Index)
{
    const uint8_t* p = Bmp.Data() + Index * 4;
    return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

void Emboss(TRVMBitmap& Bmp, int32_t Depth)
{
    Emboss(Bmp, Depth, nullptr);
}

bool Emboss(TRVMBitmap& Bmp, int32_t Depth, const std::function<bool()>& Stop)
{
    const int32_t w = Bmp.Width();
    const int32_t h = Bmp.Height();
    if (w <= 0 || h < 2)
        return true;
    const size_t stride = static_cast<size_t>(w) * 4;
    uint8_t* data = Bmp.Data();
    for (int64_t pass = 0; pass <= int64_t { Depth }; ++pass) {
        if (Stop && Stop())
            return false;
        bool changed = false;
        for (int32_t y = 0; y + 1 < h; ++y)
            changed |= embossRow(data + stride * static_cast<size_t>(y), data + stride * static_cast<size_t>(y + 1), w);
        if (!changed)
            break;
    }
    return true;
}

void EdgeDetect(TRVMBitmap& Bmp, int32_t Gain)
{
    const int32_t w = Bmp.Width();
    const int32_t h = Bmp.Height();
    uint8_t* data = Bmp.Data();
    if (w <= 2 || h <= 2) {
        if (Bmp.ByteCount() > 0)
            std::memset(data, 0, Bmp.ByteCount());
        return;
    }
    // S lies in -16 x 255 ... 16 x 255, so every response is computed once per call.
    constexpr int32_t kMaxS = 16 * 255;
    uint8_t response[2 * kMaxS + 1];
    for (int32_t s = -kMaxS; s <= kMaxS; ++s)
        response[s + kMaxS] = static_cast<uint8_t>(std::clamp<int64_t>(int64_t { s } * Gain / 9, 0, 255));

    // Written in place: the greys of the rows above, at and below a row are taken before
    // the row is overwritten, which gives exactly what a separate work frame would.
    const size_t uw = static_cast<size_t>(w);
    const size_t stride = uw * 4;
    std::vector<uint8_t> greys(3 * uw);
    const auto greyRow = [&](int32_t y) { return greys.data() + uw * static_cast<size_t>(y % 3); };
    const auto takeGreys = [&](int32_t y) {
        uint8_t* g = greyRow(y);
        const size_t first = uw * static_cast<size_t>(y);
        for (size_t x = 0; x < uw; ++x)
            g[x] = PixelGray(Bmp, first + x);
    };
    takeGreys(0);
    takeGreys(1);
    for (int32_t y = 1; y + 1 < h; ++y) {
        takeGreys(y + 1);
        const uint8_t* up = greyRow(y - 1);
        const uint8_t* mid = greyRow(y);
        const uint8_t* down = greyRow(y + 1);
        uint8_t* out = data + stride * static_cast<size_t>(y);
        std::memset(out, 0, 4);
        std::memset(out + stride - 4, 0, 4);
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t s = up[x - 1] + 3 * up[x] + up[x + 1] + 3 * mid[x - 1] - 16 * mid[x] + 3 * mid[x + 1]
                + down[x - 1] + 3 * down[x] + down[x + 1];
            uint8_t* p = out + 4 * x;
            p[0] = p[1] = p[2] = response[s + kMaxS];
            p[3] = 255;
        }
    }
    std::memset(data, 0, stride);
    std::memset(data + stride * static_cast<size_t>(h - 1), 0, stride);
}
