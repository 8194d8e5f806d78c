#include "platform/camera/FrameConvertYuv.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKERROW_HAVE_YUV_KERNEL 1
#endif

namespace
{

// The equations in 16-bit fixed point with 6 fraction bits, exactly as the vector unit does them:
//   l = ((Y << 8) * Y factor) >> 16, unsigned, + Offset   (the black level and the final rounding folded in)
//   t(C, k) = (((C - 128) << 8) * k + 2^14) >> 15          (each chroma term, rounded)
//   B = (l + t(U, UB)) >> 6, G = (l - t(U, UG) - t(V, VG)) >> 6, R = (l + t(V, VR)) >> 6, clamped to 0..255.
// Every sum fits 16 signed bits but limited-range blue's, which the vector unit saturates far above 255.
struct TYuvFactors {
    int16_t Y;
    int16_t Offset;
    int16_t VR;
    int16_t UG;
    int16_t VG;
    int16_t UB;
};

constexpr int16_t Fixed(double v)
{
    return static_cast<int16_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// gain: how much one step of Y is; black: the Y of black. The chroma factors per unit of C - 128.
constexpr TYuvFactors Factors(double gain, double black, double vr, double ug, double vg, double ub)
{
    // The truncating multiply loses half a step on average: given back with the rounding's 32.
    return { Fixed(gain * 64 * 256), Fixed(32.5 - black * gain * 64), Fixed(vr * 64 * 128), Fixed(ug * 64 * 128),
        Fixed(vg * 64 * 128), Fixed(ub * 64 * 128) };
}

constexpr TYuvFactors kLimited = Factors(1.164383, 16, 1.596027, 0.391762, 0.812968, 2.017232);
constexpr TYuvFactors kFull = Factors(1.0, 0, 1.402, 0.344136, 0.714136, 1.772);

const TYuvFactors& FactorsOf(TYuvRange range)
{
    return range == TYuvRange::Full ? kFull : kLimited;
}

uint8_t Clamped(int32_t fixed)
{
    return static_cast<uint8_t>(std::clamp(fixed >> 6, 0, 255));
}

void Pixel(uint8_t y, uint8_t u, uint8_t v, const TYuvFactors& f, uint8_t* bgra)
{
    // Rounded high half of a 16 x 16 bit product, as _mm256_mulhrs_epi16.
    const auto chroma = [](uint8_t c, int16_t factor) { return ((c - 128) * 256 * factor + 0x4000) >> 15; };
    const int32_t luma = ((y << 8) * f.Y >> 16) + f.Offset;
    bgra[0] = Clamped(luma + chroma(u, f.UB));
    bgra[1] = Clamped(luma - chroma(u, f.UG) - chroma(v, f.VG));
    bgra[2] = Clamped(luma + chroma(v, f.VR));
    bgra[3] = 255;
}

void ScalarRow(
    const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t from, int32_t to, const TYuvFactors& f, uint8_t* out)
{
    for (int32_t x = from; x < to; ++x)
        Pixel(y[x], u[x / 2], v[x / 2], f, out + static_cast<ptrdiff_t>(x) * 4);
}

#ifdef SKERROW_HAVE_YUV_KERNEL

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#define SKERROW_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Pixels are held in 16-bit lanes in the order the byte packs and interleaves at the end
// put back straight: of 16 pixels, 0-3 and 8-11 in the low half, 4-7 and 12-15 in the high.
// Every sample reaches its lane, already shifted up by 8 bits, with one byte shuffle of its
// row's 16 bytes, since shuffles are what the kernel is short of.
struct TAvx2Factors {
    __m256i Y, Offset, VR, UG, VG, UB;
    __m256i Luma; // 16 luma samples to their pixels' lanes
    __m256i Chroma[2]; // 16 chroma samples to the lanes of pixels 0-15 and 16-31
};

SKERROW_AVX2 TAvx2Factors Avx2Factors(const TYuvFactors& f)
{
    constexpr char z = -128; // a zero byte
    return { _mm256_set1_epi16(f.Y), _mm256_set1_epi16(f.Offset), _mm256_set1_epi16(f.VR), _mm256_set1_epi16(f.UG),
        _mm256_set1_epi16(f.VG), _mm256_set1_epi16(f.UB),
        _mm256_setr_epi8(
            z, 0, z, 1, z, 2, z, 3, z, 8, z, 9, z, 10, z, 11, z, 4, z, 5, z, 6, z, 7, z, 12, z, 13, z, 14, z, 15),
        { _mm256_setr_epi8(
              z, 0, z, 0, z, 1, z, 1, z, 4, z, 4, z, 5, z, 5, z, 2, z, 2, z, 3, z, 3, z, 6, z, 6, z, 7, z, 7),
            _mm256_setr_epi8(z, 8, z, 8, z, 9, z, 9, z, 12, z, 12, z, 13, z, 13, z, 10, z, 10, z, 11, z, 11, z, 14, z,
                14, z, 15, z, 15) } };
}

// 16 bytes in each half of a vector, then shuffled by mask.
SKERROW_AVX2 __m256i SpreadAvx2(const uint8_t* bytes, __m256i mask)
{
    return _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))), mask);
}

// Red clamped to 0..255 beside an opaque alpha, as 16-bit pairs: cheaper than packing
// and interleaving it, on the port all packs and shuffles share.
SKERROW_AVX2 __m256i RedAlphaAvx2(__m256i fixed)
{
    const __m256i red = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_srai_epi16(fixed, 6), _mm256_setzero_si256()), _mm256_set1_epi16(255));
    return _mm256_or_si256(red, _mm256_set1_epi16(static_cast<int16_t>(0xFF00)));
}

// Two vectors of fixed-point channel values to bytes, clamped.
SKERROW_AVX2 __m256i ChannelAvx2(__m256i a, __m256i b)
{
    return _mm256_packus_epi16(_mm256_srai_epi16(a, 6), _mm256_srai_epi16(b, 6));
}

// The chroma terms of 32 pixels: blue, green, red, each for pixels 0-15, then 16-31.
struct TChromaAvx2 {
    __m256i Terms[6];
};

// 32 pixels of one row.
SKERROW_AVX2 void Block32Avx2(const uint8_t* y, const TChromaAvx2& c, const TAvx2Factors& k, uint8_t* out)
{
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(SpreadAvx2(y, k.Luma), k.Y), k.Offset);
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(SpreadAvx2(y + 16, k.Luma), k.Y), k.Offset);
    const __m256i b = ChannelAvx2(_mm256_adds_epi16(lo, c.Terms[0]), _mm256_adds_epi16(hi, c.Terms[1]));
    const __m256i g = ChannelAvx2(_mm256_subs_epi16(lo, c.Terms[2]), _mm256_subs_epi16(hi, c.Terms[3]));
    const __m256i ra0 = RedAlphaAvx2(_mm256_adds_epi16(lo, c.Terms[4]));
    const __m256i ra1 = RedAlphaAvx2(_mm256_adds_epi16(hi, c.Terms[5]));
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g);
    const __m256i bg1 = _mm256_unpackhi_epi8(b, g);
    __m256i* to = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(to, _mm256_unpacklo_epi16(bg0, ra0));
    _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi16(bg0, ra0));
    _mm256_storeu_si256(to + 2, _mm256_unpacklo_epi16(bg1, ra1));
    _mm256_storeu_si256(to + 3, _mm256_unpackhi_epi16(bg1, ra1));
}

// Pixels [x, x + 32) of two rows sharing a chroma row (y1 null for one); x is even.
SKERROW_AVX2 void PairBlockAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int32_t x,
    const TAvx2Factors& k, uint8_t* out0, uint8_t* out1)
{
    // (C - 128) << 8
    const __m256i centre = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    TChromaAvx2 c;
    for (int half = 0; half < 2; ++half) {
        const __m256i cu = _mm256_xor_si256(SpreadAvx2(u + x / 2, k.Chroma[half]), centre);
        const __m256i cv = _mm256_xor_si256(SpreadAvx2(v + x / 2, k.Chroma[half]), centre);
        c.Terms[half] = _mm256_mulhrs_epi16(cu, k.UB);
        c.Terms[2 + half] = _mm256_add_epi16(_mm256_mulhrs_epi16(cu, k.UG), _mm256_mulhrs_epi16(cv, k.VG));
        c.Terms[4 + half] = _mm256_mulhrs_epi16(cv, k.VR);
    }
    const ptrdiff_t at = static_cast<ptrdiff_t>(x) * 4;
    Block32Avx2(y0 + x, c, k, out0 + at);
    if (y1)
        Block32Avx2(y1 + x, c, k, out1 + at);
}

// One or two rows (y1 null for one). The last block of a row overlaps the one before it
// rather than reading or writing past the row; an odd width's last pixel is done alone.
__attribute__((target("avx2"))) void RowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
    const uint8_t* v, int32_t width, const TYuvFactors& f, uint8_t* out0, uint8_t* out1)
{
    const TAvx2Factors k = Avx2Factors(f);
    const int32_t even = width & ~1;
    int32_t x = 0;
    for (; x + 32 <= even; x += 32)
        PairBlockAvx2(y0, y1, u, v, x, k, out0, out1);
    if (x < even)
        PairBlockAvx2(y0, y1, u, v, even - 32, k, out0, out1);
    if (even < width) {
        ScalarRow(y0, u, v, even, width, f, out0);
        if (y1)
            ScalarRow(y1, u, v, even, width, f, out1);
    }
}

#undef SKERROW_AVX2

#endif

} // namespace

bool YuvToBgraTakes([[maybe_unused]] int32_t width)
{
#ifdef SKERROW_HAVE_YUV_KERNEL
    return width >= 32 && HasAvx2();
#else
    return false;
#endif
}

void YuvToBgraRows(const TYuvPlanes& planes, TYuvRange range, int32_t top, int32_t bottom, uint8_t* out)
{
    const TYuvFactors& f = FactorsOf(range);
    [[maybe_unused]] const bool vector = YuvToBgraTakes(planes.Width);
    const ptrdiff_t outStride = static_cast<ptrdiff_t>(planes.Width) * 4;
    bottom = std::min(bottom, planes.Height);
    for (int32_t row = top; row < bottom; row += 2) {
        const uint8_t* y0 = planes.Y + row * planes.YStride;
        const uint8_t* y1 = row + 1 < bottom ? y0 + planes.YStride : nullptr;
        const uint8_t* u = planes.U + row / 2 * planes.UStride;
        const uint8_t* v = planes.V + row / 2 * planes.VStride;
        uint8_t* out0 = out + row * outStride;
        uint8_t* out1 = out0 + outStride;
#ifdef SKERROW_HAVE_YUV_KERNEL
        if (vector) {
            RowPairAvx2(y0, y1, u, v, planes.Width, f, out0, out1);
            continue;
        }
#endif
        ScalarRow(y0, u, v, 0, planes.Width, f, out0);
        if (y1)
            ScalarRow(y1, u, v, 0, planes.Width, f, out1);
    }
}

void YuvToBgraPixel(uint8_t y, uint8_t u, uint8_t v, TYuvRange range, uint8_t* bgra)
{
    Pixel(y, u, v, FactorsOf(range), bgra);
}
