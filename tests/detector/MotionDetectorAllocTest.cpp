// Once frame and cell sizes are steady, the per-frame work and the painter allocate nothing.
// Counts every operator new of the process, so it runs without the sanitizers.

#include "DetectorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> gCounting { false };
std::atomic<long> gAllocations { 0 };
} // namespace

// These replace the global operators, so free() does meet what this operator new returned;
// GCC sees both bodies in one position-independent executable and warns all the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

TEST(MotionDetectorAllocations, NoneAtSteadySize)
{
    struct Case {
        const char* name;
        bool emboss;
        const char* cell;
    };
    const Case cases[]
        = { { "filters off", false, "10" }, { "emboss", true, "10" }, { "one-pixel cells", false, "1" } };
    for (const Case& c : cases) {
        FakeSettings s;
        s.EmbossOn = c.emboss;
        s.Show = true;
        s.GridWidth = s.GridHeight = c.cell;
        s.Neighbors = "1";
        s.Threshold = 0;
        s.Noise = 0;
        TestDetector d(s);
        d.Start();
        TRVMBitmap a = GreyFrame(200, 150, 50);
        TRVMBitmap b = GreyFrame(200, 150, 50);
        FillRect(b, 40, 40, 60, 60, 220);
        TRVVideoFrame view;
        view.AssignFrame(a);
        const auto frame = [&](const TRVMBitmap& f) {
            d.Feed(f);
            bool canDraw = true;
            d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
        };
        for (int n = 0; n < 3; ++n)
            frame(n % 2 ? b : a);
        gAllocations = 0;
        gCounting = true;
        for (int n = 0; n < 10; ++n)
            frame(n % 2 ? b : a);
        gCounting = false;
        EXPECT_EQ(gAllocations.load(), 0) << c.name;
        EXPECT_GT(d.Posts, 0) << c.name;
    }
}

} // namespace
