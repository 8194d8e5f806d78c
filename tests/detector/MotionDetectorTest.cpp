/*
 * Runs the motion detector's test double through fed frames and checks what it leaves behind.
 * Those results are the cell means in Frame1 and Frame2, the changed-cell mask MoveMask, the
 * selected-cell mask SelMask, the alarm flag FDetected and the count of posts. The painter
 * RVCamView1Paint is then run on a view frame, and its red cell sides are compared against pixel
 * sets built by Outline, Vertical, Horizontal and Union. The filter and cell-size settings come
 * from FakeSettings through the detector's UI handlers. Most tests call Start before feeding,
 * because the first test shows that frames fed before it are dropped.
 */
#include "detector/MotionDetector.h"

#include "DetectorFixture.h"
#include "Reference.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Two bitmaps match when their sizes agree and their bytes are equal; when both are empty, memcmp
// is not called on their data at all.
bool SameBytes(const TRVMBitmap& a, const TRVMBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height()
        && (a.ByteCount() == 0 || std::memcmp(a.Data(), b.Data(), a.ByteCount()) == 0);
}

// Settings that select every changed cell and detect any selected one.
FakeSettings Sensitive(const char* cellWidth = "10", const char* cellHeight = "10")
{
    FakeSettings s;
    s.GridWidth = cellWidth;
    s.GridHeight = cellHeight;
    // A neighbour level of zero selects a changed cell whatever its neighbours. A threshold of
    // zero makes a single selected cell enough, because detection needs a count strictly above the
    // threshold.
    s.Neighbors = "0";
    s.Threshold = 0;
    return s;
}

TEST(MotionDetector, DropsFramesAndDrawsNothingBeforeTheStartSequence)
{
    FakeSettings s = Sensitive();
    TestDetector d(s);
    const TRVMBitmap frame = GreyFrame(20, 20, 100);
    // Without Start the frame is dropped, so not even the cell arrays are sized.
    d.Feed(frame);
    EXPECT_TRUE(d.Frame1.empty());

    // Allocating both frame buffers by hand is not enough to get a frame processed: NewFrame stays
    // at width zero.
    d.NewFrame = std::make_unique<TRVMBitmap>();
    d.LastFrame = std::make_unique<TGreyFrame>();
    d.Feed(frame); // still no lock
    EXPECT_EQ(d.NewFrame->Width(), 0);

    TRVVideoFrame view;
    view.AssignFrame(GreyFrame(20, 20, 7));
    bool canDraw = true;
    // Before Start the painter must leave the picture as it was, keep canDraw true and post
    // nothing.
    d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
    EXPECT_TRUE(SameBytes(view.Picture(), GreyFrame(20, 20, 7)));
    EXPECT_TRUE(canDraw);
    EXPECT_EQ(d.Posts, 0);
}

TEST(MotionDetector, FirstFrameAndFramesOfANewSizeAreOnlyStored)
{
    FakeSettings s = Sensitive();
    TestDetector d(s);
    d.Start();

    const TRVMBitmap a = GreyFrame(20, 20, 100);
    // The first frame has no earlier frame of its size, so it is only stored as LastFrame; Frame1
    // is sized to 20*20 = 400 entries but stays all zero.
    d.Feed(a);
    EXPECT_FALSE(d.FDetected);
    EXPECT_EQ(d.Posts, 0);
    EXPECT_TRUE(HoldsGreysOf(*d.LastFrame, a));
    EXPECT_EQ(d.Frame1, std::vector<uint8_t>(400, 0));

    // Going from 100 to 200 changes every cell, the Sensitive settings select them all, and the
    // alarm rises with the first post.
    d.Feed(GreyFrame(20, 20, 200));
    EXPECT_TRUE(d.FDetected);
    EXPECT_EQ(d.Posts, 1);
    const std::vector<uint8_t> selected = d.SelMask;

    const TRVMBitmap bigger = GreyFrame(30, 30, 50);
    // A 30x30 frame differs in size from LastFrame, so it is stored without being compared. The
    // alarm and the post count stay as they were. The old SelMask entries are kept while the
    // arrays grow to 900.
    d.Feed(bigger);
    EXPECT_TRUE(d.FDetected);
    EXPECT_EQ(d.Posts, 1);
    EXPECT_TRUE(HoldsGreysOf(*d.LastFrame, bigger));
    EXPECT_TRUE(std::equal(selected.begin(), selected.end(), d.SelMask.begin()));
    EXPECT_EQ(d.SelMask.size(), 900u);

    d.Feed(bigger); // same size: compared, and identical
    EXPECT_FALSE(d.FDetected);
    EXPECT_EQ(d.Posts, 2);
    // Identical frames move no cell mean, so the alarm clears and that change of state makes the
    // second post; a 30x30 frame has 3x3 cells of ten pixels, hence the first nine MoveMask
    // entries.
    EXPECT_EQ(std::count(d.MoveMask.begin(), d.MoveMask.begin() + 9, 0), 9);
}

TEST(MotionDetector, CellMeansRoundHalfToEven)
{
    struct Case {
        std::vector<uint8_t> greys;
        uint8_t mean;
    };
    // Each case is one cell n pixels wide and one pixel high, rounded to nearest with ties to
    // even. For example, 12 and 13 sum to 25, which is 12 with a remainder of exactly half, and
    // the even 12 stays. Likewise 13 and 14 sum to 27, and the odd quotient 13 rounds up to 14.
    // With three pixels, 0, 1, 1 sums to 2, and the remainder 2 is over half of 3, so the mean is
    // 1.
    const Case cases[] = {
        { { 12, 13 }, 12 },
        { { 13, 14 }, 14 },
        { { 0, 1 }, 0 },
        { { 1, 2 }, 2 },
        { { 0, 0, 1 }, 0 },
        { { 0, 1, 1 }, 1 },
        { { 255, 255 }, 255 },
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.greys.size());
        const std::string width = std::to_string(n);
        FakeSettings s = Sensitive(width.c_str(), "1");
        TestDetector d(s);
        d.Start();
        // An all-black first frame of the same size makes the second frame get compared, so Frame2
        // holds the earlier mean of zero.
        d.Feed(GreyFrame(n, 1, 0));
        TRVMBitmap f = GreyFrame(n, 1, 0);
        for (int32_t x = 0; x < n; ++x)
            FillRect(f, x, 0, 1, 1, c.greys[static_cast<size_t>(x)]);
        d.Feed(f);
        EXPECT_EQ(d.Frame1[0], c.mean) << int { c.greys[0] } << "," << int { c.greys[1] };
        EXPECT_EQ(d.Frame2[0], 0);
    }
}

TEST(MotionDetector, ACellChangesOnlyWhenItsMeanMovesByMoreThanTheNoiseLevel)
{
    struct Case {
        uint8_t from, to;
        int32_t noise;
        bool changed;
    };
    // A cell counts as changed only when its means differ by strictly more than Noise. So 100 to
    // 102 with noise 2 does not count, while 100 to 103 counts in either direction. With noise 0,
    // a difference of one is enough.
    const Case cases[] = {
        { 100, 102, 2, false },
        { 100, 103, 2, true },
        { 103, 100, 2, true },
        { 100, 100, 0, false },
        { 100, 101, 0, true },
    };
    for (const Case& c : cases) {
        FakeSettings s = Sensitive();
        s.Noise = c.noise;
        TestDetector d(s);
        d.Start();
        d.Feed(GreyFrame(10, 10, c.from));
        d.Feed(GreyFrame(10, 10, c.to));
        EXPECT_EQ(d.MoveMask[0] != 0, c.changed) << int { c.from } << "->" << int { c.to };
        EXPECT_EQ(d.FDetected, c.changed);
    }
}

TEST(MotionDetector, PixelsOutsideWholeCellsNeverCount)
{
    FakeSettings s = Sensitive();
    TestDetector d(s);
    d.Start();
    // A 25x25 frame holds only 2x2 whole cells of ten pixels; columns and rows 20 to 24 belong to
    // no cell.
    d.Feed(GreyFrame(25, 25, 100));
    TRVMBitmap edges = GreyFrame(25, 25, 100);
    // Brightening only those outer strips changes no cell mean, so nothing is detected.
    FillRect(edges, 20, 0, 5, 25, 255);
    FillRect(edges, 0, 20, 25, 5, 255);
    d.Feed(edges);
    EXPECT_FALSE(d.FDetected);
    // Frame1 rows are as long as the current grid's column count, so the first four entries are
    // the 2x2 cell means and the fifth, never written, stays zero.
    EXPECT_EQ(
        std::vector<uint8_t>(d.Frame1.begin(), d.Frame1.begin() + 5), (std::vector<uint8_t> { 100, 100, 100, 100, 0 }));

    FillRect(edges, 10, 10, 10, 10, 0); // the last whole cell, up to pixel 19
    d.Feed(edges);
    EXPECT_TRUE(d.FDetected);
    // Only cell (1,1), at index 1*2+1 = 3, changed, and with neighbour level zero it is selected
    // on its own.
    EXPECT_EQ(std::vector<uint8_t>(d.SelMask.begin(), d.SelMask.begin() + 4), (std::vector<uint8_t> { 0, 0, 0, 255 }));
}

TEST(MotionDetector, CellsLargerThanTheFrameCompareNothing)
{
    // A cell wider or taller than the 20x20 frame leaves zero columns or zero rows, so no cell is
    // compared, nothing is detected and nothing posts.
    for (auto [w, h] : { std::pair { "30", "30" }, { "30", "5" }, { "5", "30" } }) {
        FakeSettings s = Sensitive(w, h);
        TestDetector d(s);
        d.Start();
        d.Feed(GreyFrame(20, 20, 0));
        d.Feed(GreyFrame(20, 20, 255));
        EXPECT_FALSE(d.FDetected) << w << "x" << h;
        EXPECT_EQ(d.Posts, 0);

        // Every SelMask entry is forced on, yet the painter must draw no side, because the grid
        // has no cells.
        std::fill(d.SelMask.begin(), d.SelMask.end(), uint8_t { 255 });
        TRVVideoFrame view;
        view.AssignFrame(GreyFrame(20, 20, 0));
        bool canDraw = true;
        d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
        EXPECT_TRUE(SameBytes(view.Picture(), GreyFrame(20, 20, 0))) << w << "x" << h;
    }
}

TEST(MotionDetector, NeighbourLevelAndThresholdOnAFullyChangedThreeByThreeGrid)
{
    struct Case {
        const char* level;
        std::vector<uint8_t> selected;
    };
    // With default settings the 30x30 frame makes a 3x3 grid in which all nine cells change. A
    // cell then has 3 changed neighbours at a corner, 5 at the middle of an edge and 8 at the
    // centre.
    const std::vector<uint8_t> all(9, 255);
    // A cell is selected when its changed-neighbour count reaches the level. Level 5 keeps the
    // four edge middles and the centre, 6 or 8 keep only the centre, and 9 keeps none. Levels 3, 0
    // and any negative level keep all nine.
    const Case cases[] = {
        { "5", { 0, 255, 0, 255, 255, 255, 0, 255, 0 } },
        { "6", { 0, 0, 0, 0, 255, 0, 0, 0, 0 } },
        { "8", { 0, 0, 0, 0, 255, 0, 0, 0, 0 } },
        { "9", std::vector<uint8_t>(9, 0) },
        { "3", all },
        { "0", all },
        { "-2", all },
    };
    for (const Case& c : cases) {
        const auto count = static_cast<int32_t>(std::count(c.selected.begin(), c.selected.end(), 255));
        // A count equal to the threshold is no detection; one more is.
        for (int32_t threshold : { count, count - 1 }) {
            FakeSettings s;
            s.Neighbors = c.level;
            s.Threshold = threshold;
            TestDetector d(s);
            d.Start();
            d.Feed(GreyFrame(30, 30, 0));
            d.Feed(GreyFrame(30, 30, 200));
            EXPECT_EQ(std::vector<uint8_t>(d.SelMask.begin(), d.SelMask.begin() + 9), c.selected)
                << "level " << c.level;
            EXPECT_EQ(d.FDetected, threshold < count) << "level " << c.level << " threshold " << threshold;
        }
    }
}

TEST(MotionDetector, PostsOncePerChangeOfState)
{
    FakeSettings s = Sensitive();
    TestDetector d(s);
    d.Start();
    const TRVMBitmap a = GreyFrame(20, 20, 0);
    const TRVMBitmap b = GreyFrame(20, 20, 255);
    // A post happens only when FDetected flips. The repeated a at the start and the second b in a
    // row stay quiet. An a fed after b keeps the alarm on, because it too differs from the last
    // frame.
    const struct {
        const TRVMBitmap& frame;
        bool detected;
        int posts;
    } steps[] = { { a, false, 0 }, { a, false, 0 }, { b, true, 1 }, { a, true, 1 }, { b, true, 1 }, { b, false, 2 },
        { b, false, 2 } };
    for (const auto& step : steps) {
        d.Feed(step.frame);
        EXPECT_EQ(d.FDetected, step.detected);
        EXPECT_EQ(d.Posts, step.posts);
    }
}

TEST(MotionDetector, AFailingPostIsIgnored)
{
    struct Throwing : TestDetector {
        using TestDetector::TestDetector;
        // The post is made to throw so the test can check that Feed swallows the error.
        void PostWMUser() override { throw std::runtime_error("no window"); }
    };
    FakeSettings s = Sensitive();
    Throwing d(s);
    d.Start();
    d.Feed(GreyFrame(20, 20, 0));
    const TRVMBitmap b = GreyFrame(20, 20, 255);
    EXPECT_NO_THROW(d.Feed(b));
    // The alarm state and the stored last frame are still updated after the failed post.
    EXPECT_TRUE(d.FDetected);
    EXPECT_TRUE(HoldsGreysOf(*d.LastFrame, b));
}

// The red pixels the painter leaves on a black picture of the given size.
Pixels Outline(const std::vector<std::pair<int, int>>& cells, int32_t viewSize, bool* canDraw = nullptr)
{
    FakeSettings s;
    TestDetector d(s);
    d.Start();
    d.Feed(GreyFrame(30, 30, 0)); // the grid follows the frame's size
    // SelMask is overwritten after the frame so the test decides which of the 3x3 cells are
    // selected; cell (i,j) is row i, column j, at index i*3+j.
    d.SelMask.assign(900, 0);
    for (auto [i, j] : cells)
        d.SelMask[static_cast<size_t>(i) * 3 + static_cast<size_t>(j)] = 255;
    TRVVideoFrame view;
    view.AssignFrame(GreyFrame(viewSize, viewSize, 0));
    bool flag = true;
    d.RVCamView1Paint(nullptr, &view, nullptr, flag);
    if (canDraw)
        *canDraw = flag;
    Pixels red;
    for (int32_t y = 0; y < view.Height(); ++y)
        for (int32_t x = 0; x < view.Width(); ++x) {
            const uint8_t* p = ref::Px(view.Picture(), x, y);
            // A pixel counts as red only when blue and green are zero and red is full; any other
            // pixel must keep the black picture's zero red byte.
            if (p[2] == 255 && p[1] == 0 && p[0] == 0)
                red.insert({ x, y });
            else
                EXPECT_EQ(p[2], 0) << x << "," << y;
        }
    return red;
}

// Column x from row y0 for length rows, the end row excluded.
Pixels Vertical(int32_t x, int32_t y0, int32_t length)
{
    Pixels p;
    for (int32_t y = y0; y < y0 + length; ++y)
        p.insert({ x, y });
    return p;
}

// Row y from column x0 for length columns, the end column excluded.
Pixels Horizontal(int32_t x0, int32_t y, int32_t length)
{
    Pixels p;
    for (int32_t x = x0; x < x0 + length; ++x)
        p.insert({ x, y });
    return p;
}

// Merges expected sets, so corner pixels that two sides share appear once.
Pixels Union(std::initializer_list<Pixels> parts)
{
    Pixels all;
    for (const Pixels& p : parts)
        all.insert(p.begin(), p.end());
    return all;
}

TEST(MotionDetectorOutline, SidesFacingUnselectedCellsInsideTheGrid)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        Pixels red;
    };
    // A selected cell gets a side only where the neighbouring cell is inside the grid and
    // unselected, so the grid's outer edge is never drawn. Each side runs one cell length from its
    // start corner with the end excluded. For the inner cell (1,1) that means pixels 10 to 19 on
    // the lines x = 10, x = 20, y = 10 and y = 20.
    const Case cases[] = {
        { "inner cell", { { 1, 1 } },
            Union({ Vertical(20, 10, 10), Vertical(10, 10, 10), Horizontal(10, 20, 10), Horizontal(10, 10, 10) }) },
        { "top-left corner", { { 0, 0 } }, Union({ Vertical(10, 0, 10), Horizontal(0, 10, 10) }) },
        { "bottom-right corner", { { 2, 2 } }, Union({ Vertical(20, 20, 10), Horizontal(20, 20, 10) }) },
        { "side by side", { { 1, 0 }, { 1, 1 } },
            Union({ Vertical(20, 10, 10), Horizontal(0, 20, 20), Horizontal(0, 10, 20) }) },
        { "whole grid", { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 }, { 2, 1 }, { 2, 2 } },
            {} },
        { "none", {}, {} },
    };
    for (const Case& c : cases) {
        bool canDraw = false;
        EXPECT_EQ(Outline(c.cells, 30, &canDraw), c.red) << c.name;
        // canDraw starts false here and is expected to come back true.
        EXPECT_TRUE(canDraw);
    }
}

TEST(MotionDetectorOutline, LinesOutsideTheViewPictureAreClipped)
{
    // On a 15x15 picture only pixels 10 to 14 of cell (1,1)'s sides at x = 10 and y = 10 land
    // inside; its sides at x = 20 and y = 20 fall wholly outside.
    EXPECT_EQ(Outline({ { 1, 1 } }, 15), Union({ Vertical(10, 10, 5), Horizontal(10, 10, 5) }));
}

TEST(MotionDetectorOutline, ShowPutsTheFilteredFrameUnderTheOutline)
{
    FakeSettings s = Sensitive();
    s.Show = true;
    s.Edge = true;
    TestDetector d(s);
    d.Start();
    const TRVMBitmap dark = GreyFrame(30, 30, 0);
    TRVMBitmap square = GreyFrame(30, 30, 0);
    // A bright 6x6 square inside the centre cell, fed after a dark frame, gives the edge filter
    // something to show and trips the alarm.
    FillRect(square, 12, 12, 6, 6, 255);
    d.Feed(dark);
    d.Feed(square);
    ASSERT_TRUE(d.FDetected);

    TRVMBitmap edges;
    edges.Assign(square);
    // The expected picture is the reference edge filter with gain 10 applied to the raw square
    // frame.
    ref::EdgeDetect(edges, 10);
    TRVVideoFrame view;
    view.AssignFrame(GreyFrame(40, 40, 99)); // the raw camera picture
    bool canDraw = true;
    d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
    // With Show on, the 40x40 camera picture is replaced by the 30x30 filtered frame.
    ASSERT_EQ(view.Width(), 30);
    ASSERT_EQ(view.Height(), 30);
    int red = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const uint8_t* p = ref::Px(view.Picture(), x, y);
            const uint8_t* e = ref::Px(edges, x, y);
            EXPECT_EQ(p[3], 255);
            // Red pixels where the filtered frame is not white count as outline; every other pixel
            // must match the filtered frame's blue and red bytes.
            if (p[2] == 255 && p[1] == 0 && p[0] == 0 && e[0] != 255) {
                ++red;
                continue;
            }
            EXPECT_EQ(p[0], e[0]) << x << "," << y;
            EXPECT_EQ(p[2], e[2]) << x << "," << y;
        }
    EXPECT_GT(red, 0);
}

TEST(MotionDetectorOutline, ShowWithTheFiltersOffLeavesTheCameraPicture)
{
    FakeSettings s = Sensitive();
    s.Show = true;
    s.Edge = true;
    TestDetector d(s);
    d.Start();
    d.Feed(GreyFrame(30, 30, 0)); // NewFrame holds a filtered frame
    // The edge filter is switched off between the two frames, and ReadFilterParamsFromUI picks
    // that up before the second one.
    s.Edge = false;
    d.ReadFilterParamsFromUI();
    const TRVMBitmap camera = GreyFrame(30, 30, 77);
    d.Feed(camera);
    TRVVideoFrame view;
    view.AssignFrame(camera);
    bool canDraw = true;
    d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
    EXPECT_TRUE(SameBytes(view.Picture(), camera)); // not the stale filtered frame
}

TEST(MotionDetector, ReadFilterParamsStopsAtTheFirstBadNumber)
{
    struct Case {
        const char* edge;
        const char* emboss;
        const char* error;
        int32_t edgeValue, embossValue;
    };
    // The edge text is parsed before the emboss text, and parsing stops at the first text that is
    // not an integer, with EConvertError. A bad edge text leaves both preset values 111 and 222. A
    // bad emboss text after a good edge text keeps edge 20 and emboss 222. A minus sign is
    // accepted and $10 reads as 16; a fraction or a value past the 32-bit range is refused.
    const Case cases[] = {
        { "20", "4", nullptr, 20, 4 },
        { "-7", "$10", nullptr, -7, 16 },
        { "x1z", "4", "'x1z' is not a valid integer value", 111, 222 },
        { "", "4", "'' is not a valid integer value", 111, 222 },
        { "20", "4.5", "'4.5' is not a valid integer value", 20, 222 },
        { "20", "2147483648", "'2147483648' is not a valid integer value", 20, 222 },
    };
    for (const Case& c : cases) {
        FakeSettings s;
        s.Edge = true;
        s.EmbossOn = true;
        s.EdgeText = c.edge;
        s.EmbossValueText = c.emboss;
        TestDetector d(s);
        d.FEdgeDetectValue = 111;
        d.FEmbossValue = 222;
        if (c.error) {
            try {
                d.FilterUIChanged(nullptr);
                ADD_FAILURE() << "no error for " << c.edge << " / " << c.emboss;
            } catch (const rtl::EConvertError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            d.FilterUIChanged(nullptr);
        }
        // The on/off switches are expected to be read even when a value fails to parse.
        EXPECT_TRUE(d.FEdgeDetect);
        EXPECT_TRUE(d.FEmboss);
        EXPECT_EQ(d.FEdgeDetectValue, c.edgeValue) << c.edge;
        EXPECT_EQ(d.FEmbossValue, c.embossValue) << c.emboss;
    }
}

TEST(MotionDetector, CellSizeFallsBackToOne)
{
    struct Case {
        const char* w;
        const char* h;
        int32_t width, height, count;
    };
    // A width or height that fails to parse or is below one falls back to one. A leading space is
    // accepted, a trailing one is not, and $10 reads as 16. The pixel count is width times height,
    // and 100000 by 100000 would not fit in 32 bits, so INT32_MAX is expected.
    const Case cases[] = {
        { "10", "10", 10, 10, 100 }, { "abc", "7", 1, 7, 7 }, { "0", "-5", 1, 1, 1 }, { " 16", "$10", 16, 16, 256 },
        { "", "3 ", 1, 1, 1 }, { "100000", "100000", 100000, 100000, INT32_MAX }, // held, not wrapped
    };
    for (const Case& c : cases) {
        FakeSettings s;
        s.GridWidth = c.w;
        s.GridHeight = c.h;
        TestDetector d(s);
        d.Start();
        EXPECT_EQ(d.GridCellWidth, c.width) << c.w;
        EXPECT_EQ(d.GridCellHeight, c.height) << c.h;
        EXPECT_EQ(d.GridCellPixelCount, c.count) << c.w << "x" << c.h;
    }
}

TEST(MotionDetector, MovingSquareTurnsTheAlarmOnAndOff)
{
    FakeSettings s; // the settings window's defaults
    TestDetector d(s);
    d.Start();
    // Seed of a linear congruential generator that adds -1, 0 or +1 to each pixel; the first three
    // frames at x = 10 check that this alone does not raise the alarm.
    uint32_t noise = 1;
    const auto scene = [&](int32_t squareX) {
        TRVMBitmap f(160, 120);
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int v = 30 + (x + y) % 50 + static_cast<int>((noise >> 16) % 3) - 1; // sensor noise of one step
                uint8_t* p = ref::Px(f, x, y);
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
                p[3] = 255;
            }
        // A white 60x60 square over rows 40 to 99, moved 30 pixels right on each of three frames.
        FillRect(f, squareX, 40, 60, 60, 255);
        return f;
    };
    const struct {
        int32_t x;
        bool detected;
    } frames[] = { { 10, false }, { 10, false }, { 10, false }, { 40, true }, { 70, true }, { 100, true },
        { 100, false }, { 100, false } };
    for (const auto& f : frames) {
        d.Feed(scene(f.x));
        EXPECT_EQ(d.FDetected, f.detected) << "square at " << f.x;
        if (f.x == 70) {
            TRVVideoFrame view;
            view.AssignFrame(scene(70));
            bool canDraw = true;
            d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
            // The block the square left, cells 4-6 of rows 4-9, is outlined on its left at x = 40.
            const uint8_t* p = ref::Px(view.Picture(), 40, 60);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[1], 0);
        }
    }
    // One post for the rise and one for the fall.
    EXPECT_EQ(d.Posts, 2);
}

} // namespace
