#include "platform/camera/FrameConvertYuv.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKERROW_HAVE_YUV_KERNEL 1
#endif

namespace
{

// The equations in 16-bit fixed point with 6 fraction bits, as the vector unit computes them:
//   y' = ((Y << 8) * Y) >> 16 (unsigned) + Offset   (the black level and the final rounding folded in)
//   c' = ((C - 128) << 8) * factor / 2^15, rounded    (for each chroma term)
//   R = (y' + V.VR) >> 6, G = (y' - U.UG - V.VG) >> 6, B = (y' + U.UB) >> 6, each clamped to 0..255.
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

// Two vectors of fixed-point channel values to bytes, clamped.
__attribute__((target("avx2"))) inline __m256i ChannelAvx2(__m256i a, __m256i b)
{
    return _mm256_packus_epi16(_mm256_srai_epi16(a, 6), _mm256_srai_epi16(b, 6));
}

// (C - 128) << 8 for 16 chroma samples, in the lanes' order.
__attribute__((target("avx2"))) inline __m256i CentredAvx2(const uint8_t* c)
{
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_xor_si256(_mm256_slli_epi16(_mm256_permutevar8x32_epi32(wide, order), 8),
        _mm256_set1_epi16(static_cast<int16_t>(0x8000)));
}

// 32 pixels of one row from their chroma terms. Lanes hold pixels in the order the byte
// packs and interleaves put back straight: 32-bit groups 0, 2, 4, 6 in the low half.
__attribute__((target("avx2"))) inline void Block32Avx2(const uint8_t* y, __m256i rLo, __m256i rHi, __m256i gLo,
    __m256i gHi, __m256i bLo, __m256i bHi, const TYuvFactors& f, uint8_t* out)
{
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i luma = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), order);
    const __m256i factor = _mm256_set1_epi16(f.Y);
    const __m256i offset = _mm256_set1_epi16(f.Offset);
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), factor), offset);
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), factor), offset);
    const __m256i r = ChannelAvx2(_mm256_adds_epi16(lo, rLo), _mm256_adds_epi16(hi, rHi));
    const __m256i g = ChannelAvx2(_mm256_subs_epi16(lo, gLo), _mm256_subs_epi16(hi, gHi));
    const __m256i b = ChannelAvx2(_mm256_adds_epi16(lo, bLo), _mm256_adds_epi16(hi, bHi));
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g);
    const __m256i bg1 = _mm256_unpackhi_epi8(b, g);
    const __m256i ra0 = _mm256_unpacklo_epi8(r, opaque);
    const __m256i ra1 = _mm256_unpackhi_epi8(r, opaque);
    __m256i* to = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(to, _mm256_unpacklo_epi16(bg0, ra0));
    _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi16(bg0, ra0));
    _mm256_storeu_si256(to + 2, _mm256_unpacklo_epi16(bg1, ra1));
    _mm256_storeu_si256(to + 3, _mm256_unpackhi_epi16(bg1, ra1));
}

// Pixels [x, x + 32) of two rows sharing a chroma row; x is even.
__attribute__((target("avx2"))) inline void PairBlockAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
    const uint8_t* v, int32_t x, const TYuvFactors& f, uint8_t* out0, uint8_t* out1)
{
    const __m256i cu = CentredAvx2(u + x / 2);
    const __m256i cv = CentredAvx2(v + x / 2);
    const __m256i r = _mm256_mulhrs_epi16(cv, _mm256_set1_epi16(f.VR));
    const __m256i g = _mm256_add_epi16(
        _mm256_mulhrs_epi16(cu, _mm256_set1_epi16(f.UG)), _mm256_mulhrs_epi16(cv, _mm256_set1_epi16(f.VG)));
    const __m256i b = _mm256_mulhrs_epi16(cu, _mm256_set1_epi16(f.UB));
    // Each chroma term twice, for the two pixels of a row that share it.
    const __m256i rLo = _mm256_unpacklo_epi16(r, r);
    const __m256i rHi = _mm256_unpackhi_epi16(r, r);
    const __m256i gLo = _mm256_unpacklo_epi16(g, g);
    const __m256i gHi = _mm256_unpackhi_epi16(g, g);
    const __m256i bLo = _mm256_unpacklo_epi16(b, b);
    const __m256i bHi = _mm256_unpackhi_epi16(b, b);
    const ptrdiff_t at = static_cast<ptrdiff_t>(x) * 4;
    Block32Avx2(y0 + x, rLo, rHi, gLo, gHi, bLo, bHi, f, out0 + at);
    if (y1)
        Block32Avx2(y1 + x, rLo, rHi, gLo, gHi, bLo, bHi, f, out1 + at);
}

// One or two rows (y1 null for one). The last block of a row overlaps the one before it
// rather than reading or writing past the row; an odd width's last pixel is done alone.
__attribute__((target("avx2"))) void RowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
    const uint8_t* v, int32_t width, const TYuvFactors& f, uint8_t* out0, uint8_t* out1)
{
    const int32_t even = width & ~1;
    int32_t x = 0;
    for (; x + 32 <= even; x += 32)
        PairBlockAvx2(y0, y1, u, v, x, f, out0, out1);
    if (x < even)
        PairBlockAvx2(y0, y1, u, v, even - 32, f, out0, out1);
    if (even < width) {
        ScalarRow(y0, u, v, even, width, f, out0);
        if (y1)
            ScalarRow(y1, u, v, even, width, f, out1);
    }
}

#endif

} // namespace

bool YuvToBgraTakes(int32_t width)
{
#ifdef SKERROW_HAVE_YUV_KERNEL
    return width >= 32 && HasAvx2();
#else
    (void)width;
    return false;
#endif
}

void YuvToBgraRows(const TYuvPlanes& planes, TYuvRange range, int32_t top, int32_t bottom, uint8_t* out)
{
    const TYuvFactors& f = FactorsOf(range);
    const bool vector = YuvToBgraTakes(planes.Width);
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
        (void)vector;
        ScalarRow(y0, u, v, 0, planes.Width, f, out0);
        if (y1)
            ScalarRow(y1, u, v, 0, planes.Width, f, out1);
    }
}

void YuvToBgraPixel(uint8_t y, uint8_t u, uint8_t v, TYuvRange range, uint8_t* bgra)
{
    Pixel(y, u, v, FactorsOf(range), bgra);
}
