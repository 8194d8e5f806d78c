/*
 * Tests the emboss and edge filters and PixelGray on BGRA frames. Exact values are pinned on small
 * hand-made frames, and the fast filters must match the plain ref:: versions byte for byte on
 * random frames of many sizes and parameters. Emboss is also checked for its pass count, for
 * settling at huge depths and for its stop callback. EdgeDetect is also checked for its gain
 * scaling, its clamping, its cleared border and frames too small for an interior.
 */
#include "detector/ImgFilter.h"

#include "DetectorFixture.h"
#include "Reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Every byte, alpha included, comes from rng, so the filters are also compared on arbitrary alpha.
TRVMBitmap RandomFrame(int32_t w, int32_t h, std::mt19937& rng)
{
    TRVMBitmap f(w, h);
    for (size_t i = 0; i < f.ByteCount(); ++i)
        f.Data()[i] = static_cast<uint8_t>(rng());
    return f;
}

// Two frames match only with equal sizes and equal bytes; two empty frames match on their sizes
// alone, without reading their data.
bool SameFrame(const TRVMBitmap& a, const TRVMBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.ByteCount() == b.ByteCount()
        && (a.ByteCount() == 0 || std::memcmp(a.Data(), b.Data(), a.ByteCount()) == 0);
}

void SetPixel(TRVMBitmap& f, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    uint8_t* p = ref::Px(f, x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

TEST(Emboss, UniformGreyDepthZero)
{
    TRVMBitmap f = GreyFrame(6, 4, 128);
    for (size_t i = 3; i < f.ByteCount(); i += 4)
        f.Data()[i] = 77;
    // Depth 0 runs one pass. A uniform 128 gives (128 − 128 + 255) div 2 = 127 in every row but
    // the last, which has no row below and stays 128. The alpha of 77 on every pixel must come
    // through unchanged.
    Emboss(f, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t* p = ref::Px(f, x, y);
            const uint8_t want = y < 3 ? 127 : 128;
            EXPECT_EQ(p[0], want);
            EXPECT_EQ(p[1], want);
            EXPECT_EQ(p[2], want);
            EXPECT_EQ(p[3], 77);
        }
}

TEST(Emboss, PartnerIsThreeRightOneDownHeldToLastColumn)
{
    // 1 pixel wide: the partner is the pixel below.
    TRVMBitmap narrow(1, 2);
    SetPixel(narrow, 0, 0, 10, 20, 30);
    SetPixel(narrow, 0, 1, 200, 100, 0);
    Emboss(narrow, 0);
    const uint8_t* p = ref::Px(narrow, 0, 0);
    // Each channel becomes (p − q + 255) div 2, with q the partner's channel: (10 − 200 + 255) div
    // 2 = 32, (20 − 100 + 255) div 2 = 87 and (30 − 0 + 255) div 2 = 142.
    EXPECT_EQ(p[0], 32);
    EXPECT_EQ(p[1], 87);
    EXPECT_EQ(p[2], 142);

    // The last three columns all pair with the last pixel of the next row.
    TRVMBitmap f = GreyFrame(5, 2, 100);
    // Only (4, 1) is black, so it changes only those row-0 pixels whose partner column, x + 3 held
    // to 4, lands on column 4.
    SetPixel(f, 4, 1, 0, 0, 0);
    Emboss(f, 0);
    EXPECT_EQ(ref::Px(f, 0, 0)[0], 127); // partner (3, 1): (155 + 100) div 2
    EXPECT_EQ(ref::Px(f, 1, 0)[0], 177); // partner (4, 1): (255 + 100) div 2
    EXPECT_EQ(ref::Px(f, 2, 0)[0], 177);
    EXPECT_EQ(ref::Px(f, 3, 0)[0], 177);
    EXPECT_EQ(ref::Px(f, 4, 0)[0], 177);
}

TEST(Emboss, MatchesPlainReadingOnRandomFrames)
{
    std::mt19937 rng(7);
    // Widths under three and odd widths exercise the held partner column. Heights 0 and 1 give
    // frames with no row below, and depths from negative to 300 exercise the pass count.
    for (int32_t w : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 33 })
        for (int32_t h : { 0, 1, 2, 5 })
            for (int32_t depth : { -5, -1, 0, 1, 3, 40, 300 }) {
                const TRVMBitmap input = RandomFrame(w, h, rng);
                TRVMBitmap fast;
                fast.Assign(input);
                TRVMBitmap slow;
                slow.Assign(input);
                Emboss(fast, depth);
                ref::Emboss(slow, depth);
                EXPECT_TRUE(SameFrame(fast, slow)) << w << "x" << h << " depth " << depth;
                // A negative depth runs no pass, and a frame under two rows has nothing to pair
                // with, so either case leaves the input as it was.
                if (depth < 0 || h < 2) {
                    EXPECT_TRUE(SameFrame(fast, input)) << w << "x" << h << " depth " << depth;
                }
            }
}

TEST(Emboss, DepthThreeIsFourSinglePasses)
{
    std::mt19937 rng(3);
    TRVMBitmap once = RandomFrame(17, 6, rng);
    TRVMBitmap deep;
    deep.Assign(once);
    // Depth d runs d + 1 single passes, so depth 3 must equal four depth-0 calls.
    for (int i = 0; i < 4; ++i)
        Emboss(once, 0);
    Emboss(deep, 3);
    EXPECT_TRUE(SameFrame(once, deep));
}

TEST(Emboss, HugeDepthGivesTheFrameThatEveryPassAfterTheLastChangeGives)
{
    std::mt19937 rng(11);
    const TRVMBitmap input = RandomFrame(21, 9, rng);
    TRVMBitmap deep;
    deep.Assign(input);
    TRVMBitmap settled;
    settled.Assign(input);
    // INT32_MAX passes must end at the same frame that 2000 reference passes reach, the frame that
    // any further pass leaves unchanged.
    Emboss(deep, std::numeric_limits<int32_t>::max());
    ref::Emboss(settled, 2000);
    EXPECT_TRUE(SameFrame(deep, settled));
}

TEST(Emboss, StopEndsThePassesAtOnce)
{
    std::mt19937 rng(5);
    TRVMBitmap frame = RandomFrame(640, 48, rng);
    int asked = 0;
    // The callback answers true on its fourth ask, and Emboss must then return false without
    // asking again. With a callback that never stops, all passes of depth 3 run and Emboss returns
    // true.
    EXPECT_FALSE(Emboss(frame, std::numeric_limits<int32_t>::max(), [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(Emboss(frame, 3, [] { return false; }));
}

TEST(EdgeDetect, UniformFrameIsBlackOpaqueInsideAndTransparentOnTheBorder)
{
    TRVMBitmap f = GreyFrame(5, 4, 90);
    // A uniform frame has no edges. The one-pixel border is cleared to zero in all four bytes, and
    // the interior is black with alpha 255.
    EdgeDetect(f, 10);
    ASSERT_EQ(f.Width(), 5);
    ASSERT_EQ(f.Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t* p = ref::Px(f, x, y);
            const bool border = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(p[0] | p[1] | p[2], 0);
            EXPECT_EQ(p[3], border ? 0 : 255) << x << "," << y;
        }
}

TEST(EdgeDetect, SingleWhitePixel)
{
    struct Case {
        int32_t gain;
        uint8_t centre, direct, diagonal;
    };
    // Each output is S times gain div 9, clamped to 0..255. A positive gain therefore lights the
    // neighbours and leaves the centre at 0, and a negative gain does the reverse. INT32_MAX and
    // INT32_MIN must give the same clamped values as ±10.
    const Case cases[] = {
        { 10, 0, 255, 255 }, // neighbours: S = 765 and 255, both clamped
        { 1, 0, 85, 28 }, // 765 div 9, 255 div 9
        { 0, 0, 0, 0 },
        { -10, 255, 0, 0 }, // S = -4080 at the pixel itself
        { INT32_MAX, 0, 255, 255 },
        { INT32_MIN, 255, 0, 0 },
    };
    for (const Case& c : cases) {
        TRVMBitmap f = GreyFrame(7, 7, 0);
        SetPixel(f, 3, 3, 255, 255, 255);
        EdgeDetect(f, c.gain);
        // Only the interior 5x5 around the pixel is checked; pixels two steps away that are not
        // diagonal neighbours expect 0.
        for (int32_t y = 1; y < 6; ++y)
            for (int32_t x = 1; x < 6; ++x) {
                const int d = std::abs(x - 3) + std::abs(y - 3);
                const bool diagonal = std::abs(x - 3) == 1 && std::abs(y - 3) == 1;
                const uint8_t want = d == 0 ? c.centre : (d == 1 ? c.direct : (diagonal ? c.diagonal : 0));
                const uint8_t* p = ref::Px(f, x, y);
                EXPECT_EQ(p[0], want) << "gain " << c.gain << " at " << x << "," << y;
                EXPECT_EQ(p[1], want);
                EXPECT_EQ(p[2], want);
                EXPECT_EQ(p[3], 255);
            }
    }
}

TEST(EdgeDetect, ScalesByGainOverNineAndClamps)
{
    // A lone pixel of grey d gives S = d at its diagonal neighbours.
    struct Case {
        uint8_t b, g, r;
        uint8_t want;
    };
    // With gain 10 the output is d times 10 div 9: 9 gives 10, 229 gives 2290 div 9 = 254, and 230
    // gives 2300 div 9 = 255, the first value to reach the clamp.
    const Case cases[] = {
        { 1, 1, 1, 1 }, { 9, 9, 9, 10 }, { 229, 229, 229, 254 }, { 230, 230, 230, 255 },
        { 2, 2, 1, 1 }, // grey (2 + 2 + 1) div 3 = 1
    };
    for (const Case& c : cases) {
        TRVMBitmap f = GreyFrame(6, 6, 0);
        SetPixel(f, 2, 2, c.b, c.g, c.r);
        EdgeDetect(f, 10);
        EXPECT_EQ(ref::Px(f, 3, 3)[0], c.want) << int { c.b };
    }
}

TEST(EdgeDetect, FramesTooSmallForAnInteriorBecomeAllZero)
{
    // A frame needs at least three columns and three rows to have an interior pixel. Without one,
    // every byte, alpha too, becomes zero while the size stays, and 0x0 must be handled too.
    for (auto [w, h] : { std::pair { 1, 1 }, { 2, 2 }, { 2, 5 }, { 5, 2 }, { 1, 9 }, { 0, 0 } }) {
        TRVMBitmap f = GreyFrame(w, h, 200);
        EdgeDetect(f, 10);
        EXPECT_EQ(f.Width(), w);
        EXPECT_EQ(f.Height(), h);
        for (size_t i = 0; i < f.ByteCount(); ++i)
            ASSERT_EQ(f.Data()[i], 0) << w << "x" << h;
    }
}

TEST(EdgeDetect, MatchesPlainReadingOnRandomFrames)
{
    std::mt19937 rng(11);
    // Gains of 0, ±10, 1000 and the int32 extremes, on odd and even sizes from the 3x3 minimum up,
    // must match the reference byte for byte.
    for (int32_t w : { 3, 4, 9, 31 })
        for (int32_t h : { 3, 5, 8 })
            for (int32_t gain : { 0, 1, 10, -10, 1000, INT32_MAX, INT32_MIN }) {
                const TRVMBitmap input = RandomFrame(w, h, rng);
                TRVMBitmap fast;
                fast.Assign(input);
                TRVMBitmap slow;
                slow.Assign(input);
                EdgeDetect(fast, gain);
                ref::EdgeDetect(slow, gain);
                EXPECT_TRUE(SameFrame(fast, slow)) << w << "x" << h << " gain " << gain;
            }
}

TEST(PixelGray, TruncatesAndIgnoresAlpha)
{
    // Grey is (B + G + R) div 3 with alpha ignored: 765 div 3 = 255 at alpha 0, 5 div 3 = 1 and 2
    // div 3 = 0.
    TRVMBitmap f(3, 1);
    SetPixel(f, 0, 0, 255, 255, 255, 0);
    SetPixel(f, 1, 0, 2, 2, 1, 255);
    SetPixel(f, 2, 0, 0, 0, 2, 9);
    EXPECT_EQ(PixelGray(f, 0), 255);
    EXPECT_EQ(PixelGray(f, 1), 1);
    EXPECT_EQ(PixelGray(f, 2), 0);
}

} // namespace
