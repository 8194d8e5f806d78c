#include "platform/camera/FrameScale.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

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

// out moves by the share of delta of a box of area pixels, rounded half away from zero;
// reciprocal is ceil(2^32 / area), or 0 for a plain division.
inline void AddShareOf(uint8_t* out, uint32_t area, uint64_t reciprocal, const int32_t (&delta)[3])
{
    for (int c = 0; c < 3; ++c) {
        const auto size = static_cast<uint32_t>(std::abs(delta[c])) + area / 2;
        const auto share = static_cast<int32_t>(
            reciprocal != 0 ? static_cast<uint32_t>((uint64_t { size } * reciprocal) >> 32) : size / area);
        out[c] = static_cast<uint8_t>(std::clamp(out[c] + (delta[c] < 0 ? -share : share), 0, 255));
    }
}

constexpr int kShift = 24;

uint8_t Mean(uint64_t sum, uint64_t reciprocal)
{
    return static_cast<uint8_t>(
        std::min<uint64_t>((sum * reciprocal + (uint64_t { 1 } << (kShift - 1))) >> kShift, 255));
}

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
    // Boxes of up to 4 x 4 pixels keep which of their pixels were drawn in 16 bits.
    FSmallBoxes = FWidest <= 4 && FTallest <= 4;
    const size_t results = static_cast<size_t>(width) * static_cast<size_t>(height);
    FHead.assign(FSmallBoxes ? 0 : results, -1);
    FBoxDeltas.assign(FSmallBoxes ? results : 0, {});
    FHeadsClear = true;
    FColumnBit.resize(static_cast<size_t>(sourceWidth));
    for (int32_t x = 0; x < sourceWidth; ++x)
        FColumnBit[static_cast<size_t>(x)]
            = static_cast<uint8_t>(x - FXs[static_cast<size_t>(FColumnOf[static_cast<size_t>(x)])]);
    FRowOf.resize(static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < height; ++y)
        std::fill(FRowOf.begin() + FYs[static_cast<size_t>(y)], FRowOf.begin() + FYs[static_cast<size_t>(y) + 1], y);
    FRowBit.resize(static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < sourceHeight; ++y)
        FRowBit[static_cast<size_t>(y)]
            = static_cast<uint8_t>(4 * (y - FYs[static_cast<size_t>(FRowOf[static_cast<size_t>(y)])]));
    // 16-bit lanes hold (sum + half) of boxes of up to 256 pixels.
    FFast = FKernels != nullptr && FWidest * FTallest <= 256 && FWidest <= 16;
    if (FFast) {
        const auto w = static_cast<size_t>(width);
        const auto k = static_cast<size_t>(FWidest);
        // Boxes of at most 2 columns are read from the sums of neighbouring columns, made per row.
        FNarrow = FWidest == 2 ? 2 : 0;
        FRegion = (sourceWidth + 16) * 4;
        // The columns past the picture stay zero.
        FSums16.assign(static_cast<size_t>(FRegion) * static_cast<size_t>(std::max(FNarrow, 1)), 0);
        FOffsets.assign(w + 4, 4 * sourceWidth); // the padding: empty boxes
        for (size_t x = 0; x < w; ++x)
            FOffsets[x] = (FXs[x + 1] - FXs[x] - 1) * FRegion + 4 * FXs[x];
        FTaps.resize(w * k);
        for (size_t x = 0; x < w; ++x)
            for (size_t i = 0; i < k; ++i) {
                const int32_t column = FXs[x] + static_cast<int32_t>(i);
                FTaps[x * k + i] = 4 * (column < FXs[x + 1] ? column : sourceWidth);
            }
        FSpans.assign((w + 4) * 2, 16); // the padding: empty boxes at column 0
        for (size_t x = 0; x < w; ++x) {
            FSpans[x * 2] = 4 * FXs[x];
            FSpans[x * 2 + 1] = 16 - (FXs[x + 1] - FXs[x]);
        }
        for (size_t x = w; x < w + 4; ++x)
            FSpans[x * 2] = 0;
        // ceil(2^32 / area): floor(n / area) is (n * it) >> 32 for n < 2^16 and area <= 256
        // (2^32 itself for a box of one pixel).
        FReciprocals.resize(257);
        for (uint64_t area = 1; area < FReciprocals.size(); ++area)
            FReciprocals[area] = ((uint64_t { 1 } << 32) + area - 1) / area;
        FHalves.assign(static_cast<size_t>(FTallest) + 1, {});
        FScales.assign(static_cast<size_t>(FTallest) + 1, {});
        for (int32_t y = 0; y < height; ++y) {
            const auto rows = static_cast<size_t>(FYs[static_cast<size_t>(y) + 1] - FYs[static_cast<size_t>(y)]);
            if (!FHalves[rows].empty())
                continue;
            FHalves[rows].resize((w + 4) * 4); // 4 pixels of padding for kernels that overrun
            FScales[rows].resize((w + 4) * 4);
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
    const size_t rowBytes = static_cast<size_t>(FSourceWidth) * 4;
    const int32_t y0 = FYs[static_cast<size_t>(y)];
    const int32_t rows = FYs[static_cast<size_t>(y) + 1] - y0;
    FKernels->SumRows(source.Data() + rowBytes * static_cast<size_t>(y0), rowBytes, rows, rowBytes, FSums16.data());
    const TScaleRow row { FSums16.data(), FTaps.data(), FWidest, FSpans.data(),
        FHalves[static_cast<size_t>(rows)].data(), FScales[static_cast<size_t>(rows)].data(), FWidth,
        target.Data() + static_cast<size_t>(FWidth) * 4 * static_cast<size_t>(y), FNarrow, FSourceWidth, FRegion,
        FOffsets.data() };
    FKernels->MeansRow(row);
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
void TFrameScaler::ApplyDrawnChained(
    const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target)
{
    if (!FHeadsClear) // an earlier call ended half-way
        std::fill(FHead.begin(), FHead.end(), -1);
    FHeadsClear = false;
    const auto width = static_cast<uint32_t>(FSourceWidth);
    const uint64_t pixels = uint64_t { width } * static_cast<uint64_t>(FSourceHeight);
    const size_t count = std::min<size_t>(drawn.size(), std::numeric_limits<int32_t>::max());
    FPoints.resize(count);
    if (FTouched.size() < count) // at most one new result pixel a point
        FTouched.resize(count);
    size_t touched = 0;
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
        // Kept only when the pixel is new, without a branch: down a column the result
        // pixel changes every row or two and FHead is seldom in the cache.
        const int32_t head = FHead[t];
        FTouched[touched] = { FColumnOf[x], FRowOf[y] };
        touched += static_cast<uint32_t>(head) >> 31;
        point.Next = head;
        FHead[t] = static_cast<int32_t>(i);
    }
    for (size_t j = 0; j < touched; ++j) {
        const auto [tx, ty] = FTouched[j];
        const size_t t = static_cast<size_t>(ty) * static_cast<size_t>(FWidth) + static_cast<size_t>(tx);
        // A pixel drawn twice counts once, with its last colour: the first met here.
        const int32_t head = FHead[t];
        FHead[t] = -1;
        int32_t delta[3] = { 0, 0, 0 };
        std::array<uint32_t, 16> seen; // the pixels met so far, for a box of few points
        size_t n = 0;
        int32_t i = head;
        for (; i >= 0 && n < seen.size(); i = FPoints[static_cast<size_t>(i)].Next) {
            const TPoint& point = FPoints[static_cast<size_t>(i)];
            bool again = false;
            for (size_t m = 0; m < n; ++m)
                again |= seen[m] == point.Index;
            seen[n++] = point.Index;
            if (!again)
                for (int c = 0; c < 3; ++c)
                    delta[c] += point.Delta[c];
        }
        if (i >= 0) // more: all of them sorted by pixel, latest first within one
            AddManyDeltas(head, delta);
        AddShare(tx, ty, delta, target);
    }
    FHeadsClear = true;
}

// The change of a result pixel: its box's summed change, its share rounded half away from zero.
void TFrameScaler::AddShare(int32_t tx, int32_t ty, const int32_t (&delta)[3], TRVMBitmap& target) const
{
    const auto area = static_cast<uint32_t>((FXs[static_cast<size_t>(tx) + 1] - FXs[static_cast<size_t>(tx)])
        * (FYs[static_cast<size_t>(ty) + 1] - FYs[static_cast<size_t>(ty)]));
    const uint64_t reciprocal = area < FReciprocals.size() ? FReciprocals[area] : 0;
    AddShareOf(target.Data() + (static_cast<size_t>(ty) * static_cast<size_t>(FWidth) + static_cast<size_t>(tx)) * 4,
        area, reciprocal, delta);
}

void TFrameScaler::ApplyDrawn(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target)
{
    if (FSmallBoxes)
        ApplyDrawnInSmallBoxes(source, drawn, target);
    else
        ApplyDrawnChained(source, drawn, target);
}

// Small boxes: the points are met latest first, so a pixel's first point is its last
// colour; each box keeps which of its pixels were met and their summed change, and no
// point is kept.
void TFrameScaler::ApplyDrawnInSmallBoxes(
    const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target)
{
    if (!FHeadsClear) // an earlier call ended half-way
        std::fill(FBoxDeltas.begin(), FBoxDeltas.end(), TBoxDelta {});
    FHeadsClear = false;
    const auto width = static_cast<uint32_t>(FSourceWidth);
    const uint64_t pixels = uint64_t { width } * static_cast<uint64_t>(FSourceHeight);
    const size_t count = drawn.size();
    if (FTouched.size() < count) // at most one new result pixel a point
        FTouched.resize(count);
    size_t touched = 0;
    // Lines are drawn point after point, so a point's row and column mostly follow from the last.
    uint32_t last = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    // Kept in locals: the stores below could otherwise alias the members.
    const int32_t* columnOf = FColumnOf.data();
    const int32_t* rowOf = FRowOf.data();
    const uint8_t* columnBit = FColumnBit.data();
    const uint8_t* rowBit = FRowBit.data();
    TBoxDelta* boxes = FBoxDeltas.data();
    std::pair<int32_t, int32_t>* touchedAt = FTouched.data();
    const auto resultWidth = static_cast<size_t>(FWidth);
    const uint8_t* pixelsOf = source.Data();
    const TRVDrawnPoint* points = drawn.data();
    for (size_t i = count; i-- > 0;) {
        const uint32_t index = points[i].Index;
        if (index >= pixels)
            continue; // not in the picture
        if (index + 1 == last && x > 0) {
            --x;
        } else if (index + width == last) {
            --y;
        } else if (index != last) {
            y = index / width;
            x = index - y * width;
        }
        last = index;
        const int32_t tx = columnOf[x];
        const int32_t ty = rowOf[y];
        TBoxDelta& box = boxes[static_cast<size_t>(ty) * resultWidth + static_cast<size_t>(tx)];
        const auto bit = static_cast<uint16_t>(1u << (columnBit[x] + rowBit[y]));
        // Without branches: down a column the box changes every row or two and is seldom in the cache.
        touchedAt[touched] = { tx, ty };
        touched += box.Drawn == 0 ? 1 : 0;
        const int32_t keep = (box.Drawn & bit) == 0 ? -1 : 0; // a pixel drawn again counts once
        box.Drawn = static_cast<uint16_t>(box.Drawn | bit);
        const uint8_t* was = pixelsOf + size_t { index } * 4;
        const TRVColor& now = points[i].Color;
        box.Delta[0] = static_cast<int16_t>(box.Delta[0] + ((int32_t { now.Blue } - was[0]) & keep));
        box.Delta[1] = static_cast<int16_t>(box.Delta[1] + ((int32_t { now.Green } - was[1]) & keep));
        box.Delta[2] = static_cast<int16_t>(box.Delta[2] + ((int32_t { now.Red } - was[2]) & keep));
    }
    const int32_t* xs = FXs.data();
    const int32_t* ys = FYs.data();
    const uint64_t* reciprocals = FReciprocals.data();
    const bool divide = FReciprocals.empty();
    uint8_t* out = target.Data();
    for (size_t j = 0; j < touched; ++j) {
        const auto [tx, ty] = touchedAt[j];
        const size_t t = static_cast<size_t>(ty) * resultWidth + static_cast<size_t>(tx);
        TBoxDelta& box = boxes[t];
        const int32_t delta[3] = { box.Delta[0], box.Delta[1], box.Delta[2] };
        box = {};
        const auto area = static_cast<uint32_t>((xs[tx + 1] - xs[tx]) * (ys[ty + 1] - ys[ty])); // at most 16
        AddShareOf(out + t * 4, area, divide ? 0 : reciprocals[area], delta);
    }
    FHeadsClear = true;
}

void TFrameScaler::AddManyDeltas(int32_t head, int32_t (&delta)[3])
{
    FBox.clear();
    for (int32_t i = head; i >= 0; i = FPoints[static_cast<size_t>(i)].Next)
        FBox.push_back(static_cast<uint32_t>(i));
    std::stable_sort(
        FBox.begin(), FBox.end(), [&](uint32_t a, uint32_t b) { return FPoints[a].Index < FPoints[b].Index; });
    delta[0] = delta[1] = delta[2] = 0;
    for (size_t n = 0; n < FBox.size(); ++n) {
        const TPoint& point = FPoints[FBox[n]];
        if (n > 0 && FPoints[FBox[n - 1]].Index == point.Index)
            continue;
        for (int c = 0; c < 3; ++c)
            delta[c] += point.Delta[c];
    }
}

void TFrameScaler::UseKernels(const TScaleRowKernels* kernels)
{
    FKernels = kernels;
    FSourceWidth = FSourceHeight = FWidth = FHeight = 0; // the tables are made again for them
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
