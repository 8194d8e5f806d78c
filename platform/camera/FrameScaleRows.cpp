#include "platform/camera/FrameScaleRows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#define SKERROW_HAVE_SCALE_KERNELS 1
#endif

namespace
{

#ifdef SKERROW_HAVE_SCALE_KERNELS

// run(std::integral_constant<int, n>()) for n from 1 to 8, so a kernel's loop over n
// unrolls; run(std::integral_constant<int, 0>()) for any other n.
template <typename Run> void WithConstant(int32_t n, const Run& run)
{
    switch (n) {
    case 1:
        return run(std::integral_constant<int, 1>());
    case 2:
        return run(std::integral_constant<int, 2>());
    case 3:
        return run(std::integral_constant<int, 3>());
    case 4:
        return run(std::integral_constant<int, 4>());
    case 5:
        return run(std::integral_constant<int, 5>());
    case 6:
        return run(std::integral_constant<int, 6>());
    case 7:
        return run(std::integral_constant<int, 7>());
    case 8:
        return run(std::integral_constant<int, 8>());
    default:
        return run(std::integral_constant<int, 0>());
    }
}

// The rows are read side by side, so each sum is stored once.
void SumRowsSse2(const uint8_t* first, size_t stride, int32_t rows, size_t n, uint16_t* sums)
{
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i lo = zero;
        __m128i hi = zero;
        const uint8_t* p = first + i;
        for (int32_t r = 0; r < rows; ++r, p += stride) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
    }
    for (; i < n; ++i) {
        uint32_t sum = 0;
        for (int32_t r = 0; r < rows; ++r)
            sum += first[static_cast<size_t>(r) * stride + i];
        sums[i] = static_cast<uint16_t>(sum);
    }
}

// Two pixels of four lanes at once: the box's taps added, then (sum + half) * scale / 65536,
// within one of the rounded mean. Taps is a constant when given, so the loop over a box's
// columns unrolls.
template <int Taps> void MeansRowSse2Of(const TScaleRow& row)
{
    const int32_t k = Taps > 0 ? Taps : row.Widest;
    const auto box = [&](const int32_t* t) {
        __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.Sums + t[0]));
        for (int32_t i = 1; i < k; ++i)
            sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.Sums + t[i])));
        return sum;
    };
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const uint16_t* halves = row.Halves;
    const uint16_t* scales = row.Scales;
    uint8_t* out = row.Out;
    int32_t x = 0;
    for (; x + 1 < row.Width; x += 2) {
        const int32_t* t = row.Taps + static_cast<ptrdiff_t>(x) * k;
        __m128i sum = _mm_unpacklo_epi64(box(t), box(t + k));
        sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(halves + x * 4)));
        sum = _mm_mulhi_epu16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scales + x * 4)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_or_si128(_mm_packus_epi16(sum, sum), opaque));
    }
    if (x < row.Width) {
        __m128i sum = box(row.Taps + static_cast<ptrdiff_t>(x) * k);
        sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(halves + x * 4)));
        sum = _mm_mulhi_epu16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(scales + x * 4)));
        const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xFF000000u;
        std::memcpy(out + x * 4, &pixel, 4);
    }
}

void MeansRowSse2(const TScaleRow& row)
{
    WithConstant(row.Widest, [&](auto taps) { MeansRowSse2Of<decltype(taps)::value>(row); });
}

constexpr TScaleRowKernels kSse2 { "sse2", SumRowsSse2, MeansRowSse2 };

// Two rows at a time: their bytes interleaved and added pairwise by one multiply-add,
// which halves the shuffles of widening each row on its own. The lanes come out in
// 128-bit halves and are put back in order once per column block. Rows is a constant
// when given: a loop over a band of two or three rows costs more than its adds.
template <int Rows>
__attribute__((target("avx2"))) void SumRowsAvx2Of(
    const uint8_t* first, size_t stride, int32_t rows, size_t n, uint16_t* sums)
{
    const int32_t count = Rows > 0 ? Rows : rows;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi8(1);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i lo = zero;
        __m256i hi = zero;
        const uint8_t* p = first + i;
        int32_t r = 0;
        for (; r + 2 <= count; r += 2, p += 2 * stride) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + stride));
            lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), ones));
            hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), ones));
        }
        if (r < count) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(a, zero));
            hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(a, zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    SumRowsSse2(first + i, stride, count, n - i, sums + i);
}

__attribute__((target("avx2"))) void SumRowsAvx2(
    const uint8_t* first, size_t stride, int32_t rows, size_t n, uint16_t* sums)
{
    WithConstant(rows, [&](auto count) { SumRowsAvx2Of<decltype(count)::value>(first, stride, rows, n, sums); });
}

// The columns of a box read as they lie, four at a time, those past its width masked off:
// the j-th four keep column k while 16 - width < 16 - 4 j - k, a compare per two lanes
// that costs less than loading a mask.
template <int Loads> __attribute__((target("avx2"))) inline __m256i BoxAvx2(const uint16_t* sums, const int32_t* span)
{
    const auto* p = reinterpret_cast<const __m256i*>(sums + span[0]);
    const __m256i narrowing = _mm256_set1_epi32(span[1]);
    const __m256i first = _mm256_setr_epi32(16, 16, 15, 15, 14, 14, 13, 13);
    __m256i sum = _mm256_and_si256(_mm256_loadu_si256(p), _mm256_cmpgt_epi32(first, narrowing));
    for (int j = 1; j < Loads; ++j)
        sum = _mm256_add_epi16(sum,
            _mm256_and_si256(_mm256_loadu_si256(p + j),
                _mm256_cmpgt_epi32(_mm256_sub_epi32(first, _mm256_set1_epi32(4 * j)), narrowing)));
    return sum;
}

// Two columns, for boxes of at most two.
__attribute__((target("avx2"))) inline __m128i BoxPairAvx2(const uint16_t* sums, const int32_t* span)
{
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + span[0])),
        _mm_cmpgt_epi32(_mm_setr_epi32(16, 16, 15, 15), _mm_set1_epi32(span[1])));
}

// The sums of four boxes side by side, 16 lanes; Loads 0 for boxes of at most two columns.
template <int Loads>
__attribute__((target("avx2"))) inline __m256i FourBoxesAvx2(const uint16_t* sums, const int32_t* span)
{
    if constexpr (Loads == 0) {
        const __m128i a = BoxPairAvx2(sums, span);
        const __m128i b = BoxPairAvx2(sums, span + 2);
        const __m128i c = BoxPairAvx2(sums, span + 4);
        const __m128i d = BoxPairAvx2(sums, span + 6);
        const __m128i ab = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        const __m128i cd = _mm_add_epi16(_mm_unpacklo_epi64(c, d), _mm_unpackhi_epi64(c, d));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
    } else {
        const __m256i a = BoxAvx2<Loads>(sums, span);
        const __m256i b = BoxAvx2<Loads>(sums, span + 2);
        const __m256i c = BoxAvx2<Loads>(sums, span + 4);
        const __m256i d = BoxAvx2<Loads>(sums, span + 6);
        const __m256i ab = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        const __m256i cd = _mm256_add_epi16(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
        return _mm256_add_epi16(_mm256_permute2x128_si256(ab, cd, 0x20), _mm256_permute2x128_si256(ab, cd, 0x31));
    }
}

// The rounded means of the sums of four boxes, 16 lanes, before packing.
__attribute__((target("avx2"))) inline __m256i MeansOfAvx2(__m256i sum, const uint16_t* halves, const uint16_t* scales)
{
    sum = _mm256_add_epi16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves)));
    return _mm256_mulhi_epu16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scales)));
}

__attribute__((target("avx2"))) inline __m128i FourMeansAvx2(
    __m256i sum, const uint16_t* halves, const uint16_t* scales, __m128i opaque)
{
    const __m256i means = MeansOfAvx2(sum, halves, scales);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(means, means), 0x08);
    return _mm_or_si128(_mm256_castsi256_si128(bytes), opaque);
}

// Eight pixels at once, as the SSE2 kernel but with each box's columns read side by side;
// eight share one pack, one permute and one store.
template <int Loads> __attribute__((target("avx2"))) void MeansRowAvx2Of(const TScaleRow& row)
{
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const uint16_t* sums = row.Sums;
    const int32_t* spans = row.Spans;
    const uint16_t* halves = row.Halves;
    const uint16_t* scales = row.Scales;
    const int32_t width = row.Width;
    uint8_t* out = row.Out;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, spans += 16, halves += 32, scales += 32, out += 32) {
        const __m256i a = MeansOfAvx2(FourBoxesAvx2<Loads>(sums, spans), halves, scales);
        const __m256i b = MeansOfAvx2(FourBoxesAvx2<Loads>(sums, spans + 8), halves + 16, scales + 16);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(bytes, opaque));
    }
    for (; x < width; x += 4, spans += 8, halves += 16, scales += 16, out += 16) {
        const __m128i pixels
            = FourMeansAvx2(FourBoxesAvx2<Loads>(sums, spans), halves, scales, _mm256_castsi256_si128(opaque));
        std::memcpy(out, &pixels, static_cast<size_t>(std::min(width - x, 4)) * 4);
    }
}

__attribute__((target("avx2"))) inline __m256i FourNarrowBoxesAvx2(const uint16_t* sums, const int32_t* offsets)
{
    const auto box = [&](int j) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offsets[j])); };
    const __m128i ab = _mm_unpacklo_epi64(box(0), box(1));
    const __m128i cd = _mm_unpacklo_epi64(box(2), box(3));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
}

// Boxes of at most 2 columns: the sums of each 2 neighbouring columns made once for the
// row, a shifted add per 4 columns, so each box is a single load where it lies, with no
// masks and no pairs to combine. (For 3 columns the second row of sums cost more than it saved.)
__attribute__((target("avx2"))) void MeansRowNarrowAvx2(const TScaleRow& row)
{
    uint16_t* sums = row.Sums;
    uint16_t* pairs = sums + row.Region;
    const size_t lanes = static_cast<size_t>(row.Columns) * 4;
    for (size_t i = 0; i < lanes; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + i),
            _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 4))));
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const int32_t* offsets = row.Offsets;
    const uint16_t* halves = row.Halves;
    const uint16_t* scales = row.Scales;
    const int32_t width = row.Width;
    uint8_t* out = row.Out;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, offsets += 4, halves += 16, scales += 16, out += 16)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out), FourMeansAvx2(FourNarrowBoxesAvx2(sums, offsets), halves, scales, opaque));
    if (x < width) {
        const __m128i pixels = FourMeansAvx2(FourNarrowBoxesAvx2(sums, offsets), halves, scales, opaque);
        std::memcpy(out, &pixels, static_cast<size_t>(width - x) * 4);
    }
}

__attribute__((target("avx2"))) void MeansRowAvx2(const TScaleRow& row)
{
    if (row.Narrow == 2)
        MeansRowNarrowAvx2(row);
    else if (row.Widest <= 2)
        MeansRowAvx2Of<0>(row);
    else if (row.Widest <= 4)
        MeansRowAvx2Of<1>(row);
    else if (row.Widest <= 8)
        MeansRowAvx2Of<2>(row);
    else
        MeansRowAvx2Of<4>(row);
}

constexpr TScaleRowKernels kAvx2 { "avx2", SumRowsAvx2, MeansRowAvx2 };

#endif

struct TKernelList {
    const TScaleRowKernels* sets[2] = {};
    int count = 0;

    TKernelList()
    {
#ifdef SKERROW_HAVE_SCALE_KERNELS
        sets[count++] = &kSse2;
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            sets[count++] = &kAvx2;
#endif
    }
};

const TKernelList& KernelList()
{
    static const TKernelList list;
    return list;
}

} // namespace

const TScaleRowKernels* const* ScaleRowKernelSets(int& count)
{
    count = KernelList().count;
    return KernelList().sets;
}

const TScaleRowKernels* BestScaleRowKernels()
{
    const TKernelList& list = KernelList();
    return list.count > 0 ? list.sets[list.count - 1] : nullptr;
}
