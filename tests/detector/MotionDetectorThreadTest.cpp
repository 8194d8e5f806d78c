// The detector on a camera thread while the user-interface thread paints, changes the
// cell size and the filters; run under ThreadSanitizer too.

#include "DetectorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

TEST(MotionDetectorThreads, PainterAndCellSizeChangesWhileFramesArrive)
{
    FakeSettings s;
    s.Show = true;
    s.Neighbors = "2";
    s.Threshold = 1;
    TestDetector d(s);
    d.Start();

    std::vector<TRVMBitmap> scenes;
    for (auto [w, h] : { std::pair { 96, 72 }, { 64, 48 } })
        for (int32_t x : { 0, 30 }) {
            TRVMBitmap f = GreyFrame(w, h, 40);
            FillRect(f, x, 10, 30, 30, 230);
            scenes.push_back(std::move(f));
        }

    std::atomic<bool> done { false };
    std::atomic<bool> painting { false };
    std::thread camera([&] {
        // The frames could all be handled before the painter's first turn otherwise.
        for (int wait = 0; wait < 10000 && !painting.load(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int n = 0; n < 400; ++n) {
            const size_t size = (n / 50) % 2; // a new frame size every 50 frames
            d.Feed(scenes[size * 2 + static_cast<size_t>(n % 2)]);
        }
        done = true;
    });

    const char* const cellSizes[] = { "10", "7", "16", "1", "3" };
    TRVVideoFrame view;
    int paints = 0;
    for (int n = 0; n < 200000 && !done.load(); ++n) {
        bool canDraw = true;
        d.RVCamView1Paint(nullptr, &view, nullptr, canDraw);
        ++paints;
        painting = true;
        if (n % 5 == 0) {
            s.GridWidth = cellSizes[(n / 5) % 5];
            s.GridHeight = cellSizes[(n / 5 + 2) % 5];
            d.txtGridSizeChange(nullptr);
        }
        if (n % 7 == 0) {
            s.EmbossOn = !s.EmbossOn;
            s.Edge = n % 3 == 0;
            d.FilterUIChanged(nullptr);
            d.FNoiseReductionLevel = n % 4;
        }
    }
    camera.join();
    EXPECT_GT(paints, 0);

    // The camera has stopped: the state left is whole, and two equal frames clear the alarm.
    s.EmbossOn = false;
    s.Edge = false;
    d.FilterUIChanged(nullptr);
    d.Feed(scenes[0]);
    d.Feed(scenes[0]);
    EXPECT_FALSE(d.FDetected);
    EXPECT_GE(d.SelMask.size(), 96u * 72u);
}

} // namespace
