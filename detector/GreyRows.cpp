#include "detector/GreyRows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKERROW_HAVE_AVX2_KERNELS 1
#endif

namespace
{

inline uint16_t grey(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] + p[1] + p[2]) / 3);
}

void addRowPlain(const uint8_t* src, uint16_t* sums, int32_t n)
{
    for (int32_t x = 0; x < n; ++x)
        sums[x] = static_cast<uint16_t>(sums[x] + grey(src + 4 * x));
}

void swapInRowPlain(const uint8_t* src, uint8_t* cur, uint8_t* last, uint16_t* curSums, uint16_t* lastSums, int32_t n)
{
    if (n <= 0)
        return;
    addRowPlain(last, lastSums, n);
    const size_t bytes = static_cast<size_t>(n) * 4;
    std::memcpy(cur, src, bytes);
    std::memcpy(last, src, bytes);
    addRowPlain(src, curSums, n);
}

constexpr TGreyRowKernels kPlain { "plain", addRowPlain, swapInRowPlain };

#ifdef SKERROW_HAVE_AVX2_KERNELS

// Greys of 16 pixels (64 bytes) as 16-bit lanes in pixel order.
__attribute__((target("avx2"))) inline __m256i grey16(__m256i a, __m256i b)
{
    const __m256i weights = _mm256_set1_epi32(0x00010101); // B, G, R count once, alpha not at all
    const __m256i third = _mm256_set1_epi16(21846); // (s * 21846) >> 16 == s div 3 for s <= 765
    const __m256i s = _mm256_hadd_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights));
    return _mm256_mulhi_epu16(_mm256_permute4x64_epi64(s, 0xD8), third);
}

__attribute__((target("avx2"))) void addRowAvx2(const uint8_t* src, uint16_t* sums, int32_t n)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
        __m256i* s = reinterpret_cast<__m256i*>(sums + x);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), grey16(a, b)));
    }
    addRowPlain(src + 4 * x, sums + x, n - x);
}

__attribute__((target("avx2"))) void swapInRowAvx2(
    const uint8_t* src, uint8_t* cur, uint8_t* last, uint16_t* curSums, uint16_t* lastSums, int32_t n)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        auto* l = reinterpret_cast<__m256i*>(last + 4 * x);
        const __m256i la = _mm256_loadu_si256(l);
        const __m256i lb = _mm256_loadu_si256(l + 1);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
        auto* c = reinterpret_cast<__m256i*>(cur + 4 * x);
        _mm256_storeu_si256(c, a);
        _mm256_storeu_si256(c + 1, b);
        _mm256_storeu_si256(l, a);
        _mm256_storeu_si256(l + 1, b);
        auto* sc = reinterpret_cast<__m256i*>(curSums + x);
        auto* sl = reinterpret_cast<__m256i*>(lastSums + x);
        _mm256_storeu_si256(sc, _mm256_add_epi16(_mm256_loadu_si256(sc), grey16(a, b)));
        _mm256_storeu_si256(sl, _mm256_add_epi16(_mm256_loadu_si256(sl), grey16(la, lb)));
    }
    swapInRowPlain(src + 4 * x, cur + 4 * x, last + 4 * x, curSums + x, lastSums + x, n - x);
}

constexpr TGreyRowKernels kAvx2 { "avx2", addRowAvx2, swapInRowAvx2 };

#endif

struct TKernelList {
    const TGreyRowKernels* sets[2] = {};
    int count = 0;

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
    static const TKernelList list;
    return list;
}

} // namespace

const TGreyRowKernels* const* GreyRowKernelSets(int& count)
{
    count = kernelList().count;
    return kernelList().sets;
}

const TGreyRowKernels& BestGreyRowKernels()
{
    const TKernelList& list = kernelList();
    return *list.sets[list.count - 1];
}
