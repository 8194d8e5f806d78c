#include "platform/camera/FrameScale.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// The box of a result pixel along one side: source pixels [Starts[i], Starts[i + 1]).
std::vector<int32_t> BoxStarts(int32_t source, int32_t target)
{
    std::vector<int32_t> starts(static_cast<size_t>(target) + 1);
    for (int32_t i = 0; i <= target; ++i)
        starts[static_cast<size_t>(i)] = static_cast<int32_t>(int64_t { i } * source / target);
    return starts;
}

// sum[i] = row[i] (first) or sum[i] += row[i], over n bytes.
void AddRow(uint16_t* sum, const uint8_t* row, size_t n, bool first)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        auto* out = reinterpret_cast<__m128i*>(sum + i);
        if (!first) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(out));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(out + 1));
        }
        _mm_storeu_si128(out, lo);
        _mm_storeu_si128(out + 1, hi);
    }
#endif
    for (; i < n; ++i)
        sum[i] = static_cast<uint16_t>((first ? 0 : sum[i]) + row[i]);
}

void AddRow(uint32_t* sum, const uint8_t* row, size_t n, bool first)
{
    for (size_t i = 0; i < n; ++i)
        sum[i] = (first ? 0 : sum[i]) + row[i];
}

#if defined(__SSE2__)
// The 16-bit sums of the box of result pixel x, four channels.
inline __m128i BoxSum16(const uint16_t* sums, int32_t x0, int32_t x1)
{
    __m128i sum = _mm_setzero_si128();
    for (int32_t sx = x0; sx < x1; ++sx)
        sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + static_cast<size_t>(sx) * 4)));
    return sum;
}

// One result row from 16-bit column sums, two pixels of four channels at once:
// (sum + Half) * Scale / 65536, within one of the rounded mean. Boxes of at most 256 pixels.
struct TBoxDivisor {
    uint16_t Half = 0;
    uint16_t Scale = 0;
};

void MeansRow16(const uint16_t* sums, const std::vector<int32_t>& xs, int32_t width,
    const std::vector<TBoxDivisor>& divisors, uint8_t* out)
{
    const auto spread = [&](int32_t cols, __m128i& half, __m128i& scale) {
        const TBoxDivisor& d = divisors[static_cast<size_t>(cols)];
        half = _mm_set1_epi16(static_cast<int16_t>(d.Half));
        scale = _mm_set1_epi16(static_cast<int16_t>(d.Scale));
    };
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
        const int32_t x0 = xs[static_cast<size_t>(x)];
        const int32_t x1 = xs[static_cast<size_t>(x) + 1];
        const int32_t x2 = xs[static_cast<size_t>(x) + 2];
        __m128i halfA, scaleA, halfB, scaleB;
        spread(x1 - x0, halfA, scaleA);
        spread(x2 - x1, halfB, scaleB);
        __m128i sum = _mm_unpacklo_epi64(BoxSum16(sums, x0, x1), BoxSum16(sums, x1, x2));
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi64(halfA, halfB));
        sum = _mm_mulhi_epu16(sum, _mm_unpacklo_epi64(scaleA, scaleB));
        const __m128i pixels = _mm_or_si128(_mm_packus_epi16(sum, sum), opaque);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<size_t>(x) * 4), pixels);
    }
    for (; x < width; ++x) {
        const int32_t x0 = xs[static_cast<size_t>(x)];
        const int32_t x1 = xs[static_cast<size_t>(x) + 1];
        __m128i half, scale;
        spread(x1 - x0, half, scale);
        const __m128i sum = _mm_mulhi_epu16(_mm_add_epi16(BoxSum16(sums, x0, x1), half), scale);
        const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xFF000000u;
        std::memcpy(out + static_cast<size_t>(x) * 4, &pixel, 4);
    }
}
#endif

constexpr int kShift = 24;

uint8_t Mean(uint64_t sum, uint64_t reciprocal)
{
    return static_cast<uint8_t>(
        std::min<uint64_t>((sum * reciprocal + (uint64_t { 1 } << (kShift - 1))) >> kShift, 255));
}

// Every result row from the column sums of its box's source rows.
template <class Sum> void ScaleRows(const TRVMBitmap& source, int32_t width, int32_t height, TRVMBitmap& target)
{
    const std::vector<int32_t> xs = BoxStarts(source.Width(), width);
    const std::vector<int32_t> ys = BoxStarts(source.Height(), height);
    const size_t rowBytes = static_cast<size_t>(source.Width()) * 4;
    std::vector<Sum> sums(rowBytes);
    int32_t widest = 0;
    for (int32_t x = 0; x < width; ++x)
        widest = std::max(widest, xs[static_cast<size_t>(x) + 1] - xs[static_cast<size_t>(x)]);
    std::vector<uint64_t> reciprocals(static_cast<size_t>(widest) + 1);
#if defined(__SSE2__)
    std::vector<TBoxDivisor> divisors(static_cast<size_t>(widest) + 1);
#endif
    for (int32_t y = 0; y < height; ++y) {
        const int32_t y0 = ys[static_cast<size_t>(y)];
        const int32_t rows = ys[static_cast<size_t>(y) + 1] - y0;
        for (int32_t r = 0; r < rows; ++r)
            AddRow(sums.data(), source.Data() + rowBytes * static_cast<size_t>(y0 + r), rowBytes, r == 0);
        uint8_t* out = target.Data() + static_cast<size_t>(width) * 4 * static_cast<size_t>(y);
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Sum, uint16_t>) {
            if (rows * widest <= 256) {
                for (int32_t c = 1; c <= widest; ++c) {
                    // A box of one pixel: (s + 1) * 65535 / 65536 is s for every byte s.
                    const int32_t count = rows * c;
                    divisors[static_cast<size_t>(c)] = count == 1
                        ? TBoxDivisor { 1, 65535 }
                        : TBoxDivisor { static_cast<uint16_t>(count / 2), static_cast<uint16_t>(65536 / count) };
                }
                MeansRow16(sums.data(), xs, width, divisors, out);
                continue;
            }
        }
#endif
        for (int32_t c = 1; c <= widest; ++c) {
            const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(c);
            reciprocals[static_cast<size_t>(c)] = ((uint64_t { 1 } << kShift) + count / 2) / count;
        }
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const int32_t x0 = xs[static_cast<size_t>(x)];
            const int32_t x1 = xs[static_cast<size_t>(x) + 1];
            uint32_t b = 0;
            uint32_t g = 0;
            uint32_t r = 0;
            for (const Sum* s = sums.data() + static_cast<size_t>(x0) * 4;
                 s < sums.data() + static_cast<size_t>(x1) * 4; s += 4) {
                b += s[0];
                g += s[1];
                r += s[2];
            }
            const uint64_t reciprocal = reciprocals[static_cast<size_t>(x1 - x0)];
            out[0] = Mean(b, reciprocal);
            out[1] = Mean(g, reciprocal);
            out[2] = Mean(r, reciprocal);
            out[3] = 255;
        }
    }
}

// A drawn point moves the mean of its box by its share of the change.
void ApplyDrawn(
    const TRVMBitmap& source, std::vector<TRVDrawnPoint> drawn, int32_t width, int32_t height, TRVMBitmap& target)
{
    if (drawn.empty())
        return;
    // A pixel drawn twice counts once, with its last colour.
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
    const std::vector<int32_t> xs = BoxStarts(source.Width(), width);
    const std::vector<int32_t> ys = BoxStarts(source.Height(), height);
    std::vector<int32_t> column(static_cast<size_t>(source.Width()));
    for (int32_t x = 0; x < width; ++x)
        std::fill(column.begin() + xs[static_cast<size_t>(x)], column.begin() + xs[static_cast<size_t>(x) + 1], x);
    std::vector<int32_t> row(static_cast<size_t>(source.Height()));
    for (int32_t y = 0; y < height; ++y)
        std::fill(row.begin() + ys[static_cast<size_t>(y)], row.begin() + ys[static_cast<size_t>(y) + 1], y);
    // The changes of each box are summed first, so the box's mean is rounded once.
    struct TChange {
        size_t Target;
        int32_t Count;
        int32_t Delta[3];
    };
    std::vector<TChange> changes;
    const size_t sourceWidth = static_cast<size_t>(source.Width());
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (i + 1 < drawn.size() && drawn[i + 1].Index == drawn[i].Index)
            continue;
        const size_t tx = static_cast<size_t>(column[drawn[i].Index % sourceWidth]);
        const size_t ty = static_cast<size_t>(row[drawn[i].Index / sourceWidth]);
        const int32_t count = (xs[tx + 1] - xs[tx]) * (ys[ty + 1] - ys[ty]);
        const uint8_t* was = source.Data() + static_cast<size_t>(drawn[i].Index) * 4;
        const TRVColor& now = drawn[i].Color;
        changes.push_back({ ty * static_cast<size_t>(width) + tx, count,
            { int32_t { now.Blue } - was[0], int32_t { now.Green } - was[1], int32_t { now.Red } - was[2] } });
    }
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.Target < b.Target; });
    for (size_t i = 0; i < changes.size();) {
        int32_t delta[3] = { 0, 0, 0 };
        size_t j = i;
        for (; j < changes.size() && changes[j].Target == changes[i].Target; ++j)
            for (int c = 0; c < 3; ++c)
                delta[c] += changes[j].Delta[c];
        const int32_t count = changes[i].Count;
        uint8_t* out = target.Data() + changes[i].Target * 4;
        for (int c = 0; c < 3; ++c) {
            const int32_t share = delta[c] >= 0 ? (delta[c] + count / 2) / count : -((count / 2 - delta[c]) / count);
            out[c] = static_cast<uint8_t>(std::clamp(out[c] + share, 0, 255));
        }
        i = j;
    }
}

} // namespace

void ScaleDown(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, int32_t width, int32_t height,
    TRVMBitmap& target)
{
    if (width <= 0 || height <= 0 || width > source.Width() || height > source.Height()) {
        target.Assign(source);
        for (const TRVDrawnPoint& point : drawn) {
            uint8_t* p = target.Data() + static_cast<size_t>(point.Index) * 4;
            p[0] = point.Color.Blue;
            p[1] = point.Color.Green;
            p[2] = point.Color.Red;
            p[3] = 255;
        }
        return;
    }
    target.Resize(width, height);
    // Column sums of up to 257 rows of bytes fit 16 bits.
    if ((source.Height() + height - 1) / height <= 257)
        ScaleRows<uint16_t>(source, width, height, target);
    else
        ScaleRows<uint32_t>(source, width, height, target);
    ApplyDrawn(source, drawn, width, height, target);
}
