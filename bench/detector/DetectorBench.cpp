// The detector's per-frame work at common camera sizes, with the default settings,
// beside the floor: a loop that only moves the bytes the per-frame work must move.

#include "detector/MotionDetector.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// The detector's settings as the form gives them, mostly as text; emboss and edge switch the two
// filters on for one run.
struct Defaults : TDetectionSettingsSource {
    bool emboss = false;
    bool edge = false;
    std::string GridWidthText() const override { return "10"; }
    std::string GridHeightText() const override { return "10"; }
    bool EdgeDetectChecked() const override { return edge; }
    bool EmbossChecked() const override { return emboss; }
    std::string EdgeDetectText() const override { return "10"; }
    std::string EmbossText() const override { return "3"; }
    bool FilterChecked() const override { return false; }
    int32_t NoisePosition() const override { return 2; }
    int32_t DetectThresholdPosition() const override { return 12; }
    std::string NeighborsText() const override { return "5"; }
};

// Two frames of a textured scene with sensor noise, a bright square moved between them.
std::vector<TRVMBitmap> Scenes(int32_t w, int32_t h)
{
    // A fixed seed gives every run, and both benchmarks, the same frames.
    std::mt19937 rng(1);
    std::vector<TRVMBitmap> frames;
    for (int n = 0; n < 2; ++n) {
        TRVMBitmap f(w, h);
        uint8_t* p = f.Data();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x, p += 4) {
                // The square covers rows h/3 to h/2 and moves right by w/10 in the second frame:
                // at 640x480, rows 160 to 239 and columns 160 to 319, then 224 to 383.
                const bool square = y >= h / 3 && y < h / 2 && x >= w / 4 + n * w / 10 && x < w / 2 + n * w / 10;
                // The background is a diagonal pattern from 40 to 129, and each colour gets 0 to 4
                // of noise.
                const int base = square ? 230 : 40 + (x / 7 + y / 5) % 90;
                p[0] = static_cast<uint8_t>(base + rng() % 5);
                p[1] = static_cast<uint8_t>(base + rng() % 5);
                p[2] = static_cast<uint8_t>(base + rng() % 5);
                p[3] = 255;
            }
        frames.push_back(std::move(f));
    }
    return frames;
}

void SetRate(benchmark::State& state, int32_t w, int32_t h)
{
    // An iteration-invariant rate is multiplied by the iterations and divided by the time, so it
    // reads as megapixels per second.
    state.counters["Mpixels"]
        = benchmark::Counter(static_cast<double>(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

enum Filters { Off, EmbossOn, EdgeOn };

void PerFrame(benchmark::State& state)
{
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    Defaults settings;
    // The third argument selects the filter from Filters.
    settings.emboss = state.range(2) == EmbossOn;
    settings.edge = state.range(2) == EdgeOn;
    TMotionDetector d;
    d.DetectionSettings = &settings;
    // Starts only after DetectionSettings is set, as it reads from that source.
    d.StartFromSettings();

    std::vector<TRVMBitmap> frames = Scenes(w, h);
    // Both frames are seen once before timing, so the timed calls each compare against a previous
    // frame.
    d.RVCamera1GetImage(nullptr, &frames[0]);
    d.RVCamera1GetImage(nullptr, &frames[1]);
    size_t n = 0;
    for (auto _ : state) {
        // n++ & 1 alternates the two frames, so each timed call sees the square move.
        d.RVCamera1GetImage(nullptr, &frames[n++ & 1]);
        benchmark::ClobberMemory();
    }
    SetRate(state, w, h);
}

// Read the incoming frame once, and read and rewrite one byte a pixel of the previous frame:
// the least a comparison of the two can move.
void Floor(benchmark::State& state)
{
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    std::vector<TRVMBitmap> frames = Scenes(w, h);
    // The frame in 8-byte words; previous holds a quarter of them, one byte per 4-byte pixel:
    // 640x480 is 153,600 words and 38,400 words of previous.
    const size_t words = frames[0].ByteCount() / 8;
    std::vector<uint64_t> previous(words / 4);
    size_t n = 0;
    for (auto _ : state) {
        const uint8_t* bytes = frames[n++ & 1].Data();
        uint64_t seen = 0;
        for (size_t i = 0; i < words; ++i) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i * 8, 8);
            seen |= word;
        }
        for (size_t i = 0; i < previous.size(); ++i) {
            // Folding every word into seen and storing it keeps both loops from being optimized
            // away.
            seen |= previous[i];
            previous[i] = seen;
        }
        benchmark::DoNotOptimize(seen);
        benchmark::ClobberMemory();
    }
    SetRate(state, w, h);
}

void Sizes(benchmark::internal::Benchmark* b, bool withFilters)
{
    const std::pair<int, int> sizes[] = { { 640, 480 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } };
    for (auto [w, h] : sizes) {
        // PerFrame runs each size once per filter setting; Floor runs each size once.
        if (withFilters)
            for (int f : { Off, EmbossOn, EdgeOn })
                b->Args({ w, h, f });
        else
            b->Args({ w, h });
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Floor)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); })->ArgNames({ "w", "h" });
BENCHMARK(PerFrame)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); })->ArgNames({ "w", "h", "filter" });

} // namespace

BENCHMARK_MAIN();
