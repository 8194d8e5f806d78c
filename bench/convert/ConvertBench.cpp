// A decoded picture to its BGRA frame, in the bands the view takes, at common camera sizes:
// swscale against our own converter, for a limited-range (yuv420p) and a full-range
// (yuvj420p) stream; and our own converter's arithmetic alone, in the cache.

#include "platform/camera/FrameConvert.h"
#include "platform/camera/FrameConvertYuv.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace
{

// A gradient with sensor noise, with the padded rows a decoder gives.
av::FramePtr Picture(AVPixelFormat format, int width, int height)
{
    av::FramePtr picture(av_frame_alloc());
    picture->format = format;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    std::mt19937 rng(7);
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? width : (width + 1) / 2;
        const int h = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture->data[p][y * picture->linesize[p] + x]
                    = static_cast<uint8_t>(16 + (x + y + p * 40) * 200 / (w + h) + rng() % 16);
    }
    return picture;
}

void Convert(benchmark::State& state)
{
    const auto format = state.range(2) != 0 ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const auto road = state.range(3) != 0 ? TConvertRoad::Fastest : TConvertRoad::Swscale;
    const av::FramePtr picture = Picture(format, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!picture) {
        state.SkipWithError("no picture");
        return;
    }
    TFrameConverter converter(road);
    TRVMBitmap frame;
    int64_t bands = 0;
    const TFrameConverter::TRowsDone rowsDone = [&](const TRVMBitmap&, int32_t) { ++bands; };
    for (auto _ : state) {
        if (!converter.Convert(*picture, frame, rowsDone)) {
            state.SkipWithError("not converted");
            return;
        }
        benchmark::DoNotOptimize(frame.Data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(road == TConvertRoad::Fastest ? "own" : "swscale");
    state.counters["bands"] = benchmark::Counter(static_cast<double>(bands), benchmark::Counter::kAvgIterations);
}

// The own converter's arithmetic alone: the first band again and again, as many times as a
// frame has bands, so neither the picture nor the frame leaves the cache.
void InCache(benchmark::State& state)
{
    const av::FramePtr picture
        = Picture(AV_PIX_FMT_YUV420P, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!picture || !YuvToBgraTakes(picture->width)) {
        state.SkipWithError("no vector unit for this picture");
        return;
    }
    const TYuvPlanes planes { picture->data[0], picture->data[1], picture->data[2], picture->linesize[0],
        picture->linesize[1], picture->linesize[2], picture->width, picture->height };
    TRVMBitmap frame(picture->width, picture->height);
    for (auto _ : state) {
        for (int y = 0; y < picture->height; y += 16)
            YuvToBgraRows(planes, TYuvRange::Limited, 0, 16, frame.Data());
        benchmark::DoNotOptimize(frame.Data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(InCache)
    ->ArgNames({ "w", "h" })
    ->Args({ 1280, 720 })
    ->Args({ 1920, 1080 })
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

BENCHMARK(Convert)
    ->ArgNames({ "w", "h", "full", "own" })
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const auto& [w, h] : { std::pair { 1280, 720 }, { 1920, 1080 } })
            for (int full : { 0, 1 })
                for (int own : { 0, 1 })
                    b->Args({ w, h, full, own });
    })
    // The quickest of the repetitions too: the machine is shared, and others only add time.
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
