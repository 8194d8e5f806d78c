// The fast per-frame work against the plain reading, on random scenes with changing
// cell sizes, frame sizes, parameters and filters.

#include "DetectorFixture.h"
#include "Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace
{

struct Step {
    int32_t w, h;
    int32_t cellW, cellH;
    bool emboss, edge;
    int32_t noise, neighbors, threshold;
    int frames;
    bool bright = false; // greys near white, so long column sums need flushing
};

// Each step runs on the same detector after the one before it.
const Step kSteps[] = {
    { 37, 23, 5, 4, false, false, 2, 5, 12, 5 },
    { 37, 23, 3, 7, false, false, 2, 3, 2, 4 }, // cell size changed between frames
    { 37, 23, 1, 1, false, false, 0, 3, 20, 4 }, // one pixel per cell
    { 64, 40, 10, 10, true, false, 2, 2, 1, 4 },
    { 64, 40, 10, 10, false, true, 1, 1, 1, 4 },
    { 64, 40, 8, 5, true, true, 3, 0, 0, 3 },
    { 64, 40, 9, 6, false, false, 2, 1, 0, 3 },
    { 19, 600, 4, 300, false, false, 0, 0, 0, 4, true }, // cells taller than one 16-bit column sum holds
    { 19, 600, 3, 600, false, false, 0, 0, 0, 4, true },
    { 50, 30, 60, 10, false, false, 2, 5, 12, 3 }, // cells wider than the frame
    { 50, 30, 50, 30, false, false, 0, 0, 0, 4 }, // one cell, the whole frame
    { 128, 128, 64, 64, false, false, 0, 0, 0, 3, true }, // the largest cell of the integer means
    { 200, 120, 90, 50, false, false, 0, 0, 0, 3 }, // and one past it
    { 33, 17, 2, 2, false, false, -1, 4, 5, 3 },
    { 37, 23, 5, 4, false, false, 2, 5, 12, 3 }, // a smaller frame: arrays keep their length
    { 0, 0, 5, 4, false, false, 2, 5, 12, 2 },
    { 1, 1, 1, 1, false, false, 0, 0, 0, 3 },
    { 1920, 1080, 10, 10, false, false, 2, 5, 12, 3 },
};

void Mutate(TRVMBitmap& f, std::mt19937& rng)
{
    if (f.Width() == 0 || f.Height() == 0)
        return;
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    const int rects = pick(4);
    for (int r = 0; r < rects; ++r) {
        const int32_t x0 = pick(f.Width());
        const int32_t y0 = pick(f.Height());
        const int32_t x1 = std::min(f.Width(), x0 + 1 + pick(f.Width()));
        const int32_t y1 = std::min(f.Height(), y0 + 1 + pick(f.Height()));
        const auto b = static_cast<uint8_t>(rng());
        const auto g = static_cast<uint8_t>(rng());
        const auto red = static_cast<uint8_t>(rng());
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t* p = ref::Px(f, x, y);
                p[0] = b;
                p[1] = g;
                p[2] = red;
            }
    }
    // Sensor noise on a few pixels, alpha included.
    const size_t touched = f.ByteCount() / 40 + 1;
    for (size_t n = 0; n < touched; ++n) {
        uint8_t& byte = f.Data()[rng() % f.ByteCount()];
        byte = static_cast<uint8_t>(byte + static_cast<int>(rng() % 7) - 3);
    }
}

TRVMBitmap RandomFrame(int32_t w, int32_t h, bool bright, std::mt19937& rng)
{
    TRVMBitmap f(w, h);
    for (size_t i = 0; i < f.ByteCount(); ++i)
        f.Data()[i] = static_cast<uint8_t>(bright ? 255 - rng() % 24 : rng() % 64 + 96);
    return f;
}

void ExpectSameState(TestDetector& d, const ref::Detector& r, const std::string& where)
{
    ASSERT_EQ(d.FDetected.load(), r.FDetected) << where;
    ASSERT_EQ(d.Posts.load(), r.Posts) << where;
    ASSERT_EQ(d.Frame1, r.Frame1) << where;
    ASSERT_EQ(d.Frame2, r.Frame2) << where;
    ASSERT_EQ(d.MoveMask, r.MoveMask) << where;
    ASSERT_EQ(d.SelMask, r.SelMask) << where;
    // Unfiltered, the camera's frame is compared as it is and NewFrame is not filled.
    if (r.FEmboss || r.FEdgeDetect) {
        ASSERT_EQ(d.NewFrame->Width(), r.NewFrame.Width()) << where;
        ASSERT_EQ(d.NewFrame->Height(), r.NewFrame.Height()) << where;
        ASSERT_EQ(std::memcmp(d.NewFrame->Data(), r.NewFrame.Data(), r.NewFrame.ByteCount()), 0) << where;
    }
    ASSERT_TRUE(HoldsGreysOf(*d.LastFrame, r.LastFrame)) << where;
}

// Frames given whole (rowStep 0), or with their rows told first in steps as a decoder tells them.
void RunScenes(const TGreyRowKernels* kernels, int32_t rowStep)
{
    std::mt19937 rng(2024);
    FakeSettings s;
    TestDetector d(s);
    d.UseKernels(kernels);
    d.Start();
    ref::Detector r;
    int detectedFrames = 0;
    for (size_t stepIndex = 0; stepIndex < std::size(kSteps); ++stepIndex) {
        const Step& step = kSteps[stepIndex];
        s.GridWidth = std::to_string(step.cellW);
        s.GridHeight = std::to_string(step.cellH);
        s.EmbossOn = step.emboss;
        s.Edge = step.edge;
        s.EmbossValueText = "1";
        s.EdgeText = step.emboss ? "-7" : "10";
        d.txtGridSizeChange(nullptr);
        d.ReadFilterParamsFromUI();
        d.FNoiseReductionLevel = step.noise;
        d.FNeighborLevel = step.neighbors;
        d.FDetectThreshold = step.threshold;
        r.GridCellWidth = step.cellW;
        r.GridCellHeight = step.cellH;
        r.GridCellPixelCount = step.cellW * step.cellH;
        r.FEmboss = step.emboss;
        r.FEdgeDetect = step.edge;
        r.FEmbossValue = 1;
        r.FEdgeDetectValue = step.emboss ? -7 : 10;
        r.FNoiseReductionLevel = step.noise;
        r.FNeighborLevel = step.neighbors;
        r.FDetectThreshold = step.threshold;

        TRVMBitmap frame = RandomFrame(step.w, step.h, step.bright, rng);
        for (int n = 0; n < step.frames; ++n) {
            if (rowStep > 0)
                d.FeedRows(frame, rowStep);
            else
                d.Feed(frame);
            r.GetImage(frame);
            ExpectSameState(d, r, "step " + std::to_string(stepIndex) + " frame " + std::to_string(n));
            detectedFrames += r.FDetected ? 1 : 0;
            Mutate(frame, rng);
        }
    }
    // The scenes must exercise both states, or the comparison proves little.
    EXPECT_GT(detectedFrames, 5);
    EXPECT_GT(r.Posts, 4);
}

TEST(MotionDetectorReference, SameArraysMasksAndStatesAsThePlainReading)
{
    int count = 0;
    const TGreyRowKernels* const* sets = GreyRowKernelSets(count);
    for (int k = 0; k < count; ++k) {
        for (const int32_t rowStep : { 0, 16, 7, 1 }) {
            SCOPED_TRACE(std::string(sets[k]->Name) + " rows " + std::to_string(rowStep));
            RunScenes(sets[k], rowStep);
        }
    }
}

} // namespace

// A frame compared as its rows come keeps what it began with: a grid or filter changed
// meanwhile applies from the next frame. A frame that never arrives whole changes nothing.
TEST(MotionDetectorReference, RowsToldBeforeTheFrameEvent)
{
    std::mt19937 rng(77);
    FakeSettings s;
    s.GridWidth = "5";
    s.GridHeight = "4";
    s.EmbossValueText = "1";
    TestDetector d(s);
    d.Start();
    ref::Detector r;
    r.GridCellWidth = 5;
    r.GridCellHeight = 4;
    r.GridCellPixelCount = 20;
    r.FEmbossValue = 1;
    for (auto* level : { &d.FNoiseReductionLevel, &d.FNeighborLevel, &d.FDetectThreshold })
        *level = 0;
    r.FNoiseReductionLevel = r.FNeighborLevel = r.FDetectThreshold = 0;
    TRVMBitmap frame = RandomFrame(64, 40, false, rng);
    const auto next = [&](const std::string& where) {
        d.FeedRows(frame, 16);
        r.GetImage(frame);
        ExpectSameState(d, r, where);
        Mutate(frame, rng);
    };
    next("first");
    next("second");

    d.TellRows(frame, 16, frame.Height());
    s.GridWidth = "3";
    s.GridHeight = "7";
    d.txtGridSizeChange(nullptr);
    d.Feed(frame);
    r.GetImage(frame);
    ExpectSameState(d, r, "grid changed after the rows");
    Mutate(frame, rng);
    r.GridCellWidth = 3;
    r.GridCellHeight = 7;
    r.GridCellPixelCount = 21;
    next("the new grid");

    d.TellRows(frame, 16, frame.Height());
    s.EmbossOn = true;
    d.ReadFilterParamsFromUI();
    d.Feed(frame);
    r.GetImage(frame);
    ExpectSameState(d, r, "emboss turned on after the rows");
    Mutate(frame, rng);
    r.FEmboss = true;
    next("embossed, rows not used");
    s.EmbossOn = false;
    d.ReadFilterParamsFromUI();
    r.FEmboss = false;
    next("emboss off again");

    TRVMBitmap lost = frame;
    Mutate(lost, rng);
    d.TellRows(lost, 16, 24); // a decode that broke off
    d.TellRows(lost, 16, lost.Height()); // and one decoded whole but never delivered
    Mutate(frame, rng);
    next("after frames that never arrived");

    frame = RandomFrame(80, 48, false, rng);
    next("a new size: stored");
    next("compared at the new size");
}

namespace
{

enum class TScene {
    Patch, // fixed noise under a bright patch that moves every frame
    White, // white but for one pixel a step darker, in another cell every frame
    Ties, // cells of two greys, g and g + 1, half the pixels each: means of exact halves
};

// Frame n of a scene, on a grid of cellW x cellH cells.
TRVMBitmap SceneFrame(TScene scene, int32_t w, int32_t h, int32_t cellW, int32_t cellH, int n)
{
    TRVMBitmap f = GreyFrame(w, h, 255);
    const int32_t cols = std::max(w / cellW, 1);
    const int32_t rows = std::max(h / cellH, 1);
    switch (scene) {
    case TScene::Patch: {
        std::mt19937 rng(static_cast<uint32_t>(w * h));
        for (size_t i = 0; i < f.ByteCount(); ++i)
            f.Data()[i] = static_cast<uint8_t>(rng() % 64 + 96);
        const int32_t at[][2] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 0 }, { 1, 2 } };
        const int32_t x = at[n % 5][0] * w / 4;
        const int32_t y = at[n % 5][1] * h / 3;
        FillRect(f, x, y, std::min(w / 3, w - x), std::min(h / 3, h - y), 230);
        break;
    }
    case TScene::White:
        FillRect(f, (n % cols) * cellW + 1, (n % rows) * cellH + 1, 1, 1, 254);
        break;
    case TScene::Ties:
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t i = std::min(y / cellH, rows - 1);
                const int32_t j = std::min(x / cellW, cols - 1);
                const int32_t g = 60 + 5 * ((i + 2 * j) * n % 5) + (x & 1);
                FillRect(f, x, y, 1, 1, static_cast<uint8_t>(g));
            }
        break;
    }
    return f;
}

enum class TFeed {
    Whole, // the frame event only
    Rows, // decoded into the camera's buffer and told in steps of 7 rows, then the frame event
    HalfTold, // decoded whole, but only the rows of the first half told
};

// Rows the decoder has not reached yet hold the inverse of what comes, so rows read
// before they are told change the result.
void Deliver(TestDetector& d, TRVMBitmap& buffer, const TRVMBitmap& frame, TFeed feed)
{
    if (feed == TFeed::Whole) {
        d.Feed(frame);
        return;
    }
    buffer.Resize(frame.Width(), frame.Height());
    for (size_t i = 0; i < frame.ByteCount(); ++i)
        buffer.Data()[i] = static_cast<uint8_t>(255 - frame.Data()[i]);
    d.RVCamera1ImageRows(nullptr, buffer, 0);
    const int32_t told = feed == TFeed::Rows ? frame.Height() : frame.Height() / 2;
    const size_t row = static_cast<size_t>(frame.Width()) * 4;
    for (int32_t y = 0; y < frame.Height(); y += 7) {
        const int32_t end = std::min(y + 7, frame.Height());
        std::memcpy(buffer.Data() + row * static_cast<size_t>(y), frame.Data() + row * static_cast<size_t>(y),
            row * static_cast<size_t>(end - y));
        if (end <= told)
            d.RVCamera1ImageRows(nullptr, buffer, end);
    }
    d.Feed(buffer);
}

TEST(MotionDetectorReference, LimitsOfTheFastPaths)
{
    struct Case {
        const char* name;
        TScene scene;
        int32_t w, h;
        int32_t cellW, cellH;
        int32_t laterH; // the height from the third frame on: the width stays
    };
    const Case cases[] = {
        { "near-white cells taller than a 16-bit column sum holds", TScene::White, 23, 610, 5, 300, 610 },
        { "near-white cells over 4096 pixels", TScene::White, 140, 140, 64, 68, 140 },
        { "exact halves in cells over 4096 pixels", TScene::Ties, 170, 130, 80, 60, 130 },
        { "a frame no multiple of the cell", TScene::Patch, 67, 45, 10, 8, 45 },
        { "the height changes, the width stays", TScene::Patch, 67, 45, 10, 8, 61 },
    };
    const std::pair<TFeed, const char*> feeds[] = {
        { TFeed::Whole, "whole" },
        { TFeed::Rows, "rows told" },
        { TFeed::HalfTold, "half told" },
    };
    int count = 0;
    const TGreyRowKernels* const* sets = GreyRowKernelSets(count);
    for (const Case& c : cases)
        for (int k = 0; k < count; ++k)
            for (const auto& [feed, feedName] : feeds) {
                const std::string where = std::string(c.name) + ", " + sets[k]->Name + ", " + feedName;
                FakeSettings s;
                s.GridWidth = std::to_string(c.cellW);
                s.GridHeight = std::to_string(c.cellH);
                TestDetector d(s);
                d.UseKernels(sets[k]);
                d.Start();
                ref::Detector r;
                r.GridCellWidth = c.cellW;
                r.GridCellHeight = c.cellH;
                r.GridCellPixelCount = c.cellW * c.cellH;
                d.FNoiseReductionLevel = r.FNoiseReductionLevel = 2;
                d.FNeighborLevel = r.FNeighborLevel = 0;
                d.FDetectThreshold = r.FDetectThreshold = 1;
                TRVMBitmap buffer;
                for (int n = 0; n < 5; ++n) {
                    const TRVMBitmap frame = SceneFrame(c.scene, c.w, n < 2 ? c.h : c.laterH, c.cellW, c.cellH, n);
                    Deliver(d, buffer, frame, feed);
                    r.GetImage(frame);
                    const std::string at = where + ", frame " + std::to_string(n);
                    ExpectSameState(d, r, at);

                    TRVVideoFrame view;
                    view.AssignFrame(frame);
                    bool canDraw = true;
                    d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
                    TRVMBitmap outlined = frame;
                    for (size_t i = 3; i < outlined.ByteCount(); i += 4)
                        outlined.Data()[i] = 255;
                    r.Outline(outlined);
                    EXPECT_EQ(std::memcmp(view.Picture().Data(), outlined.Data(), outlined.ByteCount()), 0) << at;
                }
            }
}

} // namespace
