#include "platform/camera/FrameScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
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

int32_t Widest(const std::vector<int32_t>& starts)
{
    int32_t widest = 0;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        widest = std::max(widest, starts[i + 1] - starts[i]);
    return widest;
}

constexpr int kShift = 24;

uint8_t Mean(uint64_t sum, uint64_t reciprocal)
{
    return static_cast<uint8_t>(
        std::min<uint64_t>((sum * reciprocal + (uint64_t { 1 } << (kShift - 1))) >> kShift, 255));
}

#if defined(__SSE2__)
// sums[i] = the sum over rows r of first[r * stride + i], for n bytes; the rows are read
// side by side, so each sum is stored once.
void SumRows16(const uint8_t* first, size_t stride, int32_t rows, size_t n, uint16_t* sums)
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

// One result row from the column sums, two pixels of four lanes at once: the box's taps
// added, then (sum + half) * scale / 65536, within one of the rounded mean. Taps is a
// constant when given, so the loop over a box's columns unrolls.
template <int Taps>
void MeansRow(const uint16_t* sums, const int32_t* taps, int32_t widest, const uint16_t* halves, const uint16_t* scales,
    int32_t width, uint8_t* out)
{
    const int32_t k = Taps > 0 ? Taps : widest;
    const auto box = [&](const int32_t* t) {
        __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + t[0]));
        for (int32_t i = 1; i < k; ++i)
            sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + t[i])));
        return sum;
    };
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
        const int32_t* t = taps + static_cast<ptrdiff_t>(x) * k;
        __m128i sum = _mm_unpacklo_epi64(box(t), box(t + k));
        sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(halves + x * 4)));
        sum = _mm_mulhi_epu16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scales + x * 4)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_or_si128(_mm_packus_epi16(sum, sum), opaque));
    }
    if (x < width) {
        __m128i sum = box(taps + static_cast<ptrdiff_t>(x) * k);
        sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(halves + x * 4)));
        sum = _mm_mulhi_epu16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(scales + x * 4)));
        const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xFF000000u;
        std::memcpy(out + x * 4, &pixel, 4);
    }
}
#endif

} // namespace

void TFrameScaler::Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height)
{
    if (sourceWidth == FSourceWidth && sourceHeight == FSourceHeight && width == FWidth && height == FHeight)
        return;
    FSourceWidth = FSourceHeight = FWidth = FHeight = 0; // until every table below is made
    FXs = BoxStarts(sourceWidth, width);
    FYs = BoxStarts(sourceHeight, height);
    FWidest = Widest(FXs);
    FTallest = Widest(FYs);
    FColumnOf.resize(static_cast<size_t>(sourceWidth));
    for (int32_t x = 0; x < width; ++x)
        std::fill(
            FColumnOf.begin() + FXs[static_cast<size_t>(x)], FColumnOf.begin() + FXs[static_cast<size_t>(x) + 1], x);
    FHead.assign(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    FHeadsClear = true;
    FRowOf.resize(static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < height; ++y)
        std::fill(FRowOf.begin() + FYs[static_cast<size_t>(y)], FRowOf.begin() + FYs[static_cast<size_t>(y) + 1], y);
#if defined(__SSE2__)
    // 16-bit lanes hold (sum + half) of boxes of up to 256 pixels.
    FFast = FWidest * FTallest <= 256 && FWidest <= 16;
#else
    FFast = false;
#endif
    if (FFast) {
        const auto w = static_cast<size_t>(width);
        const auto k = static_cast<size_t>(FWidest);
        FSums16.assign((static_cast<size_t>(sourceWidth) + 1) * 4, 0); // the last column stays zero
        FTaps.resize(w * k);
        for (size_t x = 0; x < w; ++x)
            for (size_t i = 0; i < k; ++i) {
                const int32_t column = FXs[x] + static_cast<int32_t>(i);
                FTaps[x * k + i] = 4 * (column < FXs[x + 1] ? column : sourceWidth);
            }
        // ceil(2^32 / area): floor(n / area) is (n * it) >> 32 for n < 2^16 and area <= 256.
        FReciprocals.resize(257);
        for (uint64_t area = 1; area < FReciprocals.size(); ++area)
            FReciprocals[area] = static_cast<uint32_t>(((uint64_t { 1 } << 32) + area - 1) / area);
        FHalves.assign(static_cast<size_t>(FTallest) + 1, {});
        FScales.assign(static_cast<size_t>(FTallest) + 1, {});
        for (int32_t y = 0; y < height; ++y) {
            const auto rows = static_cast<size_t>(FYs[static_cast<size_t>(y) + 1] - FYs[static_cast<size_t>(y)]);
            if (!FHalves[rows].empty())
                continue;
            FHalves[rows].resize(w * 4);
            FScales[rows].resize(w * 4);
            for (size_t x = 0; x < w; ++x) {
                const auto count = static_cast<int32_t>(rows) * (FXs[x + 1] - FXs[x]);
                // A box of one pixel: (s + 1) * 65535 / 65536 is s for every byte s.
                const auto half = static_cast<uint16_t>(count == 1 ? 1 : count / 2);
                const auto scale = static_cast<uint16_t>(count == 1 ? 65535 : 65536 / count);
                std::fill_n(FHalves[rows].begin() + static_cast<ptrdiff_t>(x * 4), 4, half);
                std::fill_n(FScales[rows].begin() + static_cast<ptrdiff_t>(x * 4), 4, scale);
            }
        }
    } else {
        FReciprocals.clear(); // boxes too big for the products to fit
        FSums32.assign(static_cast<size_t>(sourceWidth) * 4, 0);
    }
    FSourceWidth = sourceWidth;
    FSourceHeight = sourceHeight;
    FWidth = width;
    FHeight = height;
}

void TFrameScaler::RowFast(const TRVMBitmap& source, int32_t y, TRVMBitmap& target)
{
#if defined(__SSE2__)
    const size_t rowBytes = static_cast<size_t>(FSourceWidth) * 4;
    const int32_t y0 = FYs[static_cast<size_t>(y)];
    const int32_t rows = FYs[static_cast<size_t>(y) + 1] - y0;
    SumRows16(source.Data() + rowBytes * static_cast<size_t>(y0), rowBytes, rows, rowBytes, FSums16.data());
    const uint16_t* halves = FHalves[static_cast<size_t>(rows)].data();
    const uint16_t* scales = FScales[static_cast<size_t>(rows)].data();
    uint8_t* out = target.Data() + static_cast<size_t>(FWidth) * 4 * static_cast<size_t>(y);
    const auto row = [&](auto taps) {
        MeansRow<decltype(taps)::value>(FSums16.data(), FTaps.data(), FWidest, halves, scales, FWidth, out);
    };
    switch (FWidest) {
    case 1:
        row(std::integral_constant<int, 1>());
        break;
    case 2:
        row(std::integral_constant<int, 2>());
        break;
    case 3:
        row(std::integral_constant<int, 3>());
        break;
    case 4:
        row(std::integral_constant<int, 4>());
        break;
    case 5:
        row(std::integral_constant<int, 5>());
        break;
    case 6:
        row(std::integral_constant<int, 6>());
        break;
    case 7:
        row(std::integral_constant<int, 7>());
        break;
    case 8:
        row(std::integral_constant<int, 8>());
        break;
    default:
        row(std::integral_constant<int, 0>());
        break;
    }
#else
    (void)source;
    (void)y;
    (void)target;
#endif
}

void TFrameScaler::RowPlain(const TRVMBitmap& source, int32_t y, TRVMBitmap& target)
{
    const size_t rowBytes = static_cast<size_t>(FSourceWidth) * 4;
    const int32_t y0 = FYs[static_cast<size_t>(y)];
    const int32_t rows = FYs[static_cast<size_t>(y) + 1] - y0;
    std::fill(FSums32.begin(), FSums32.end(), 0u);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source.Data() + rowBytes * static_cast<size_t>(y0 + r);
        for (size_t i = 0; i < rowBytes; ++i)
            FSums32[i] += row[i];
    }
    FPlainReciprocals.resize(static_cast<size_t>(FWidest) + 1);
    for (int32_t c = 1; c <= FWidest; ++c) {
        const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(c);
        FPlainReciprocals[static_cast<size_t>(c)] = ((uint64_t { 1 } << kShift) + count / 2) / count;
    }
    uint8_t* out = target.Data() + static_cast<size_t>(FWidth) * 4 * static_cast<size_t>(y);
    for (int32_t x = 0; x < FWidth; ++x, out += 4) {
        const int32_t x0 = FXs[static_cast<size_t>(x)];
        const int32_t x1 = FXs[static_cast<size_t>(x) + 1];
        uint64_t b = 0;
        uint64_t g = 0;
        uint64_t r = 0;
        for (size_t i = static_cast<size_t>(x0) * 4; i < static_cast<size_t>(x1) * 4; i += 4) {
            b += FSums32[i];
            g += FSums32[i + 1];
            r += FSums32[i + 2];
        }
        const uint64_t reciprocal = FPlainReciprocals[static_cast<size_t>(x1 - x0)];
        out[0] = Mean(b, reciprocal);
        out[1] = Mean(g, reciprocal);
        out[2] = Mean(r, reciprocal);
        out[3] = 255;
    }
}

// A drawn point moves the mean of its box by its share of the change. The points are
// chained per result pixel, latest first, so no sorting is needed and each box's mean is
// rounded once.
void TFrameScaler::ApplyDrawn(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target)
{
    if (!FHeadsClear) // an earlier call ended half-way
        std::fill(FHead.begin(), FHead.end(), -1);
    FHeadsClear = false;
    const auto width = static_cast<uint32_t>(FSourceWidth);
    const uint64_t pixels = uint64_t { width } * static_cast<uint64_t>(FSourceHeight);
    const size_t count = std::min<size_t>(drawn.size(), std::numeric_limits<int32_t>::max());
    FPoints.resize(count);
    FTouched.clear();
    // Lines are drawn point after point, so a point's row and column mostly follow from the last.
    uint32_t last = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = drawn[i].Index;
        TPoint& point = FPoints[i];
        point.Index = index;
        point.Next = -1;
        if (index >= pixels) {
            point.Index = std::numeric_limits<uint32_t>::max(); // not in the picture: not chained
            continue;
        }
        if (index == last + 1 && x + 1 < width) {
            ++x;
        } else if (index == last + width) {
            ++y;
        } else if (index != last) {
            y = index / width;
            x = index - y * width;
        }
        last = index;
        const uint8_t* was = source.Data() + size_t { index } * 4;
        const TRVColor& now = drawn[i].Color;
        point.Delta[0] = static_cast<int16_t>(int32_t { now.Blue } - was[0]);
        point.Delta[1] = static_cast<int16_t>(int32_t { now.Green } - was[1]);
        point.Delta[2] = static_cast<int16_t>(int32_t { now.Red } - was[2]);
        const size_t t
            = static_cast<size_t>(FRowOf[y]) * static_cast<size_t>(FWidth) + static_cast<size_t>(FColumnOf[x]);
        if (FHead[t] < 0)
            FTouched.push_back({ FColumnOf[x], FRowOf[y] });
        point.Next = FHead[t];
        FHead[t] = static_cast<int32_t>(i);
    }
    for (const auto& [tx, ty] : FTouched) {
        const size_t t = static_cast<size_t>(ty) * static_cast<size_t>(FWidth) + static_cast<size_t>(tx);
        // A pixel drawn twice counts once, with its last colour: the first met here.
        FBox.clear();
        for (int32_t i = FHead[t]; i >= 0; i = FPoints[static_cast<size_t>(i)].Next)
            FBox.push_back(static_cast<uint32_t>(i));
        FHead[t] = -1;
        const bool many = FBox.size() > 16;
        if (many)
            std::stable_sort(
                FBox.begin(), FBox.end(), [&](uint32_t a, uint32_t b) { return FPoints[a].Index < FPoints[b].Index; });
        int32_t delta[3] = { 0, 0, 0 };
        for (size_t n = 0; n < FBox.size(); ++n) {
            const TPoint& point = FPoints[FBox[n]];
            bool seen = false;
            if (many)
                seen = n > 0 && FPoints[FBox[n - 1]].Index == point.Index;
            else
                for (size_t m = 0; m < n && !seen; ++m)
                    seen = FPoints[FBox[m]].Index == point.Index;
            if (seen)
                continue;
            for (int c = 0; c < 3; ++c)
                delta[c] += point.Delta[c];
        }
        const auto area = static_cast<uint32_t>((FXs[static_cast<size_t>(tx) + 1] - FXs[static_cast<size_t>(tx)])
            * (FYs[static_cast<size_t>(ty) + 1] - FYs[static_cast<size_t>(ty)]));
        uint8_t* out = target.Data() + t * 4;
        for (int c = 0; c < 3; ++c) {
            // The share rounded half away from zero.
            const auto size = static_cast<uint32_t>(std::abs(delta[c])) + area / 2;
            const auto share = static_cast<int32_t>(area < FReciprocals.size()
                    ? static_cast<uint32_t>((uint64_t { size } * FReciprocals[area]) >> 32)
                    : size / area);
            out[c] = static_cast<uint8_t>(std::clamp(out[c] + (delta[c] < 0 ? -share : share), 0, 255));
        }
    }
    FHeadsClear = true;
}

void TFrameScaler::Begin(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, TRVMBitmap& target)
{
    FNextRow = 0;
    Prepare(sourceWidth, sourceHeight, width, height);
    target.Resize(width, height);
}

void TFrameScaler::Rows(const TRVMBitmap& source, int32_t rows, TRVMBitmap& target)
{
    while (FNextRow < FHeight && FYs[static_cast<size_t>(FNextRow) + 1] <= rows) {
        if (FFast)
            RowFast(source, FNextRow, target);
        else
            RowPlain(source, FNextRow, target);
        ++FNextRow;
    }
}

void TFrameScaler::Finish(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target)
{
    if (!drawn.empty())
        ApplyDrawn(source, drawn, target);
}

void TFrameScaler::ScaleDown(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, int32_t width,
    int32_t height, TRVMBitmap& target)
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
    Begin(source.Width(), source.Height(), width, height, target);
    Rows(source, source.Height(), target);
    Finish(source, drawn, target);
}
