// The view's scaling on small pictures whose means are known.

#include "platform/camera/FrameScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{

TRVMBitmap Random(int32_t w, int32_t h, unsigned seed)
{
    std::mt19937 rng(seed);
    TRVMBitmap f(w, h);
    for (size_t i = 0; i < f.ByteCount(); ++i)
        f.Data()[i] = static_cast<uint8_t>(rng());
    return f;
}

// The mean of each box in plain arithmetic, rounded to nearest.
uint8_t BoxMean(const TRVMBitmap& f, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int c)
{
    int64_t sum = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            sum += f.Data()[(static_cast<size_t>(y) * static_cast<size_t>(f.Width()) + static_cast<size_t>(x)) * 4 + c];
    const int64_t n = int64_t { x1 - x0 } * (y1 - y0);
    return static_cast<uint8_t>((sum + n / 2) / n);
}

TEST(FrameScale, EachPixelIsTheMeanOfItsBox)
{
    struct Case {
        int32_t W, H, w, h;
    };
    // One scaler for every size, as a view whose camera or window changes size.
    TFrameScaler scaler;
    for (const Case& c : { Case { 8, 6, 4, 3 }, Case { 37, 23, 10, 7 }, Case { 64, 300, 5, 1 }, Case { 9, 9, 9, 9 },
             Case { 33, 17, 32, 16 }, Case { 200, 20, 20, 20 }, Case { 300, 300, 10, 10 }, Case { 37, 23, 10, 7 },
             Case { 1920, 1080, 535, 301 } }) {
        SCOPED_TRACE(
            std::to_string(c.W) + "x" + std::to_string(c.H) + " to " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const TRVMBitmap source = Random(c.W, c.H, static_cast<unsigned>(c.W * c.H));
        TRVMBitmap target;
        scaler.ScaleDown(source, {}, c.w, c.h, target);
        ASSERT_EQ(target.Width(), c.w);
        ASSERT_EQ(target.Height(), c.h);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const uint8_t got
                        = target.Data()[(static_cast<size_t>(y) * static_cast<size_t>(c.w) + static_cast<size_t>(x)) * 4
                            + ch];
                    const uint8_t want = ch == 3
                        ? 255
                        : BoxMean(source, x * c.W / c.w, (x + 1) * c.W / c.w, y * c.H / c.h, (y + 1) * c.H / c.h, ch);
                    ASSERT_NEAR(got, want, 1) << x << "," << y << " channel " << ch;
                }
    }
}

TEST(FrameScale, EveryKernelSetGivesTheSameBytes)
{
    int count = 0;
    const TScaleRowKernels* const* sets = ScaleRowKernelSets(count);
    ASSERT_GT(count, 0);
    struct Case {
        int32_t W, H, w, h;
    };
    // Boxes of every width the kernels tell apart (1-2, 3-4, 5-8, 9-16 columns; 2 only,
    // and 1 and 2 mixed; 2 and 3 as a 1280-wide camera in the view) and of 1 to 10 rows,
    // results not a multiple of 4 or 8 pixels wide, and source rows not a multiple of 32 bytes.
    for (const Case& c : { Case { 13, 9, 13, 9 }, Case { 94, 10, 47, 10 }, Case { 593, 120, 418, 68 },
             Case { 97, 31, 41, 10 }, Case { 190, 40, 47, 11 }, Case { 331, 50, 43, 7 }, Case { 255, 20, 17, 20 },
             Case { 640, 480, 470, 353 }, Case { 1920, 1080, 535, 300 }, Case { 3840, 64, 535, 9 },
             Case { 1280, 720, 535, 300 }, Case { 100, 55, 20, 10 }, Case { 40, 100, 20, 10 } }) {
        SCOPED_TRACE(
            std::to_string(c.W) + "x" + std::to_string(c.H) + " to " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const TRVMBitmap source = Random(c.W, c.H, static_cast<unsigned>(c.W + c.H));
        TRVMBitmap first;
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(sets[k]->Name);
            TFrameScaler scaler;
            scaler.UseKernels(sets[k]);
            TRVMBitmap whole;
            scaler.ScaleDown(source, {}, c.w, c.h, whole);
            TRVMBitmap steps; // as a decoder hands its rows over
            scaler.Begin(c.W, c.H, c.w, c.h, steps);
            for (int32_t rows = 7; rows < c.H + 7; rows += 7)
                scaler.Rows(source, std::min(rows, c.H), steps);
            ASSERT_TRUE(scaler.Complete());
            ASSERT_EQ(steps.ByteCount(), whole.ByteCount());
            ASSERT_EQ(std::memcmp(steps.Data(), whole.Data(), whole.ByteCount()), 0);
            if (k == 0) {
                first.Assign(whole);
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w; ++x) {
                        const uint8_t got
                            = whole.Data()[(static_cast<size_t>(y) * static_cast<size_t>(c.w) + static_cast<size_t>(x))
                                * 4];
                        ASSERT_NEAR(got,
                            BoxMean(source, x * c.W / c.w, (x + 1) * c.W / c.w, y * c.H / c.h, (y + 1) * c.H / c.h, 0),
                            1)
                            << x << "," << y;
                    }
            } else {
                ASSERT_EQ(std::memcmp(first.Data(), whole.Data(), whole.ByteCount()), 0);
            }
        }
    }
}

TEST(FrameScale, DrawnPointsCountAsIfDrawnIntoTheSource)
{
    const auto shared = std::make_shared<const TRVMBitmap>(Random(60, 40, 3));
    TRVVideoFrame frame;
    frame.ShareFrame(shared);
    frame.SetPenColor({ 255, 0, 0 });
    frame.MoveTo(0, 5);
    frame.LineTo(60, 5);
    frame.MoveTo(7, 0);
    frame.LineTo(7, 40); // crosses the first line: that pixel counts once
    for (uint8_t green : { 200, 90 }) { // drawn over: the last colour counts
        frame.SetPenColor({ 0, green, 255 });
        frame.MoveTo(30, 2);
        frame.LineTo(50, 22);
    }
    ASSERT_FALSE(frame.Drawn().empty());
    const std::vector<TRVDrawnPoint> points = frame.Drawn();
    TRVMBitmap picture;
    picture.Assign(frame.Picture()); // the points drawn into a copy of the frame
    // Boxes of 3 x 4 pixels; of 1 and 2 columns and rows, a single pixel among them; of
    // one pixel each; and boxes too big for the 16-bit sums, holding many points.
    TFrameScaler scaler; // one scaler throughout: its tables are kept between pictures
    for (auto [w, h] : { std::pair { 20, 10 }, { 47, 31 }, { 60, 40 }, { 2, 2 }, { 20, 10 } }) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TRVMBitmap fromPoints;
        scaler.ScaleDown(*shared, points, w, h, fromPoints);
        TRVMBitmap fromPicture;
        scaler.ScaleDown(picture, {}, w, h, fromPicture);
        ASSERT_EQ(fromPoints.ByteCount(), fromPicture.ByteCount());
        for (size_t i = 0; i < fromPoints.ByteCount(); ++i)
            ASSERT_NEAR(fromPoints.Data()[i], fromPicture.Data()[i], 1) << i;
    }
    // The shared frame itself was never drawn on.
    const TRVMBitmap untouched = Random(60, 40, 3);
    EXPECT_EQ(std::memcmp(shared->Data(), untouched.Data(), untouched.ByteCount()), 0);
}

} // namespace
