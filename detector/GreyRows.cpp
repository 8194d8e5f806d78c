/*
 * Turns rows of 4-byte pixels into one grey byte per pixel. One kernel stores the greys; the other
 * also adds the previous and new greys into column sums. Each kernel has a scalar form and, on x86
 * builds, an AVX2 form that does 16 pixels per step and hands the rest of the row to the scalar
 * code. kernelList builds the usable sets once, on first use, and BestGreyRowKernels takes the
 * last.
 */
#include "detector/GreyRows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKERROW_HAVE_AVX2_KERNELS 1
#endif

namespace
{

inline uint8_t grey(const uint8_t* p)
{
    // The sum is at most 765 in int, so the quotient fits a byte.
    return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

void storeRowPlain(const uint8_t* src, uint8_t* greys, int32_t n)
{
    for (int32_t x = 0; x < n; ++x)
        greys[x] = grey(src + 4 * x);
}

void compareRowPlain(
    const uint8_t* src, const uint8_t* last, uint8_t* next, uint16_t* curSums, uint16_t* lastSums, int32_t n)
{
    // last[x] is read before next[x] is written, so the two may be one row. The sums wrap at 16
    // bits: 257 rows of 255 reach 65535, the most that fits.
    for (int32_t x = 0; x < n; ++x) {
        lastSums[x] = static_cast<uint16_t>(lastSums[x] + last[x]);
        next[x] = grey(src + 4 * x);
        curSums[x] = static_cast<uint16_t>(curSums[x] + next[x]);
    }
}

constexpr TGreyRowKernels kPlain { "plain", storeRowPlain, compareRowPlain };

#ifdef SKERROW_HAVE_AVX2_KERNELS

// Greys of 16 pixels (64 bytes) as 16-bit lanes in pixel order.
__attribute__((target("avx2"))) inline __m256i grey16(const uint8_t* src)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    const __m256i weights = _mm256_set1_epi32(0x00010101); // B, G, R count once, alpha not at all
    const __m256i third = _mm256_set1_epi16(21846); // (s * 21846) >> 16 == s div 3 for s <= 765
    // The multiply-add gives B+G and R per pixel, and the horizontal add joins each pair. Because
    // it works within 128-bit halves, the groups come out as pixels 0-3, 8-11, 4-7, 12-15. The
    // permute restores pixel order before the divide.
    const __m256i s = _mm256_hadd_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights));
    return _mm256_mulhi_epu16(_mm256_permute4x64_epi64(s, 0xD8), third);
}

// The 16 lanes (each at most 255) as 16 bytes.
__attribute__((target("avx2"))) inline __m128i bytes16(__m256i lanes)
{
    // No lane exceeds 255, so the saturating pack changes no value and keeps pixel order.
    return _mm_packus_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

__attribute__((target("avx2"))) void storeRowAvx2(const uint8_t* src, uint8_t* greys, int32_t n)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(greys + x), bytes16(grey16(src + 4 * x)));
    // The last n mod 16 pixels, possibly none, go to the scalar kernel.
    storeRowPlain(src + 4 * x, greys + x, n - x);
}

__attribute__((target("avx2"))) void compareRowAvx2(
    const uint8_t* src, const uint8_t* last, uint8_t* next, uint16_t* curSums, uint16_t* lastSums, int32_t n)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i was = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last + x)));
        const __m256i now = grey16(src + 4 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + x), bytes16(now));
        auto* sc = reinterpret_cast<__m256i*>(curSums + x);
        auto* sl = reinterpret_cast<__m256i*>(lastSums + x);
        _mm256_storeu_si256(sc, _mm256_add_epi16(_mm256_loadu_si256(sc), now));
        _mm256_storeu_si256(sl, _mm256_add_epi16(_mm256_loadu_si256(sl), was));
    }
    compareRowPlain(src + 4 * x, last + x, next + x, curSums + x, lastSums + x, n - x);
}

constexpr TGreyRowKernels kAvx2 { "avx2", storeRowAvx2, compareRowAvx2 };

#endif

struct TKernelList {
    const TGreyRowKernels* sets[2] = {};
    int count = 0;

    // The plain set is always first; the AVX2 set is added only when the running processor reports
    // AVX2.
    TKernelList()
    {
        sets[count++] = &kPlain;
#ifdef SKERROW_HAVE_AVX2_KERNELS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            sets[count++] = &kAvx2;
#endif
    }
};

const TKernelList& kernelList()
{
    // A function-local static, so the processor check runs once, on the first call.
    static const TKernelList list;
    return list;
}

} // namespace

void TGreyFrame::Resize(int32_t width, int32_t height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The buffer only grows; bytes past width times height keep their old values.
    if (FGreys.size() < count)
        FGreys.resize(count);
    FWidth = width;
    FHeight = height;
}

const TGreyRowKernels* const* GreyRowKernelSets(int& count)
{
    count = kernelList().count;
    return kernelList().sets;
}

const TGreyRowKernels& BestGreyRowKernels()
{
    const TKernelList& list = kernelList();
    // count is at least 1, so this is AVX2 when supported, else plain.
    return *list.sets[list.count - 1];
}
