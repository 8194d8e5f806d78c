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

void copyAddRowPlain(const uint8_t* src, uint8_t* dst1, uint8_t* dst2, uint16_t* sums, int32_t n)
{
    if (n <= 0)
        return;
    const size_t bytes = static_cast<size_t>(n) * 4;
    std::memcpy(dst1, src, bytes);
    std::memcpy(dst2, src, bytes);
    addRowPlain(src, sums, n);
}

constexpr TGreyRowKernels kPlain { "plain", addRowPlain, copyAddRowPlain };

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

__attribute__((target("avx2"))) void copyAddRowAvx2(
    const uint8_t* src, uint8_t* dst1, uint8_t* dst2, uint16_t* sums, int32_t n)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1 + 4 * x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1 + 4 * x + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst2 + 4 * x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst2 + 4 * x + 32), b);
        __m256i* s = reinterpret_cast<__m256i*>(sums + x);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), grey16(a, b)));
    }
    copyAddRowPlain(src + 4 * x, dst1 + 4 * x, dst2 + 4 * x, sums + x, n - x);
}

constexpr TGreyRowKernels kAvx2 { "avx2", addRowAvx2, copyAddRowAvx2 };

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
