// The view's scaler at common camera sizes into the fitted size of a 535x353 view: a
// whole frame at once, in the decoder's 16-row steps, or one band still in the cache,
// with and without the outline the detector draws around moving cells; each row kernel
// the processor runs, the portable vector one first.

#include "platform/camera/FrameScale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace
{

// A gradient with sensor noise: no flat areas for the sums to benefit from.
TRVMBitmap Scene(int32_t w, int32_t h)
{
    std::mt19937 rng(7);
    TRVMBitmap f(w, h);
    uint8_t* p = f.Data();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x * 255 / w + rng() % 16);
            p[1] = static_cast<uint8_t>(y * 255 / h + rng() % 16);
            p[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + rng() % 32);
            p[3] = 255;
        }
    return f;
}

// The edges of a blob and a few stray cells on a 10 x 10 grid, drawn as the detector draws them.
std::vector<TRVDrawnPoint> Outline(const TRVMBitmap& picture)
{
    TRVVideoFrame frame;
    frame.ShareFrame(std::make_shared<const TRVMBitmap>(picture));
    frame.SetPenColor({ 255, 0, 0 });
    const int32_t cw = picture.Width() / 10;
    const int32_t ch = picture.Height() / 10;
    const auto selected = [](int32_t i, int32_t j) {
        const bool blob = i >= 2 && i <= 5 && j >= 3 && j <= 7;
        const bool stray = (i == 7 || i == 8) && j == 1;
        return blob || stray || (i == 7 && j == 8);
    };
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j) {
            if (!selected(i, j))
                continue;
            const int32_t x0 = j * cw;
            const int32_t y0 = i * ch;
            if (!selected(i, j + 1)) {
                frame.MoveTo(x0 + cw, y0);
                frame.LineTo(x0 + cw, y0 + ch);
            }
            if (!selected(i, j - 1)) {
                frame.MoveTo(x0, y0);
                frame.LineTo(x0, y0 + ch);
            }
            if (!selected(i + 1, j)) {
                frame.MoveTo(x0, y0 + ch);
                frame.LineTo(x0 + cw, y0 + ch);
            }
            if (!selected(i - 1, j)) {
                frame.MoveTo(x0, y0);
                frame.LineTo(x0 + cw, y0);
            }
        }
    return frame.Drawn();
}

// The picture scaled to fit 535 x 353 with its aspect kept, as the view places it.
std::pair<int32_t, int32_t> Fitted(int32_t w, int32_t h)
{
    const int64_t width = int64_t { 353 } * w / h;
    if (width <= 535)
        return { static_cast<int32_t>(width), 353 };
    return { 535, static_cast<int32_t>(int64_t { 535 } * h / w) };
}

struct TInput {
    TRVMBitmap Picture;
    std::vector<TRVDrawnPoint> Drawn;
    int32_t Width;
    int32_t Height;
};

TInput Input(const benchmark::State& state)
{
    TInput input { Scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))), {}, 0, 0 };
    if (state.range(2) != 0)
        input.Drawn = Outline(input.Picture);
    std::tie(input.Width, input.Height) = Fitted(input.Picture.Width(), input.Picture.Height());
    return input;
}

void Counters(benchmark::State& state, const TInput& input)
{
    state.counters["points"] = static_cast<double>(input.Drawn.size());
    state.counters["Mpixels"]
        = benchmark::Counter(static_cast<double>(input.Picture.Width()) * input.Picture.Height() / 1e6,
            benchmark::Counter::kIsIterationInvariantRate);
}

void Kernels(benchmark::State& state, TFrameScaler& scaler)
{
    int count = 0;
    const TScaleRowKernels* const* sets = ScaleRowKernelSets(count);
    const TScaleRowKernels* kernels = sets[state.range(3)];
    scaler.UseKernels(kernels);
    state.SetLabel(kernels->Name);
}

void WholeFrame(benchmark::State& state)
{
    const TInput input = Input(state);
    TFrameScaler scaler;
    Kernels(state, scaler);
    TRVMBitmap target;
    for (auto _ : state) {
        scaler.ScaleDown(input.Picture, input.Drawn, input.Width, input.Height, target);
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    Counters(state, input);
}

void InSteps(benchmark::State& state)
{
    const TInput input = Input(state);
    TFrameScaler scaler;
    Kernels(state, scaler);
    TRVMBitmap target;
    const int32_t h = input.Picture.Height();
    for (auto _ : state) {
        scaler.Begin(input.Picture.Width(), h, input.Width, input.Height, target);
        for (int32_t rows = 16; rows < h + 16; rows += 16)
            scaler.Rows(input.Picture, std::min(rows, h), target);
        scaler.Finish(input.Picture, input.Drawn, target);
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    Counters(state, input);
}

// The first 48 rows over and over, still in the cache as a band is right after it is
// decoded: the row kernels without the memory traffic of a whole frame.
void HotRows(benchmark::State& state)
{
    const TInput input = Input(state);
    TFrameScaler scaler;
    Kernels(state, scaler);
    TRVMBitmap target;
    const int32_t rows = std::min(input.Picture.Height(), 48);
    for (auto _ : state) {
        scaler.Begin(input.Picture.Width(), input.Picture.Height(), input.Width, input.Height, target);
        scaler.Rows(input.Picture, rows, target);
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixels"] = benchmark::Counter(
        static_cast<double>(input.Picture.Width()) * rows / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Only the outline's points added to an already scaled picture (Finish after Rows).
void OutlineOnly(benchmark::State& state)
{
    const TInput input = Input(state);
    TFrameScaler scaler;
    Kernels(state, scaler);
    TRVMBitmap target;
    scaler.Begin(input.Picture.Width(), input.Picture.Height(), input.Width, input.Height, target);
    scaler.Rows(input.Picture, input.Picture.Height(), target);
    for (auto _ : state) {
        scaler.Finish(input.Picture, input.Drawn, target);
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    Counters(state, input);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "w", "h", "outline", "kernel" });
    int kernels = 0;
    ScaleRowKernelSets(kernels);
    for (const auto& [w, h] : { std::pair { 640, 480 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } })
        for (int outline : { 0, 1 })
            for (int kernel = 0; kernel < kernels; ++kernel)
                b->Args({ w, h, outline, kernel });
}

} // namespace

BENCHMARK(WholeFrame)->Apply(Sizes);
BENCHMARK(InSteps)->Apply(Sizes);
BENCHMARK(HotRows)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({ "w", "h", "outline", "kernel" });
    int kernels = 0;
    ScaleRowKernelSets(kernels);
    for (const auto& [w, h] : { std::pair { 640, 480 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } })
        for (int kernel = 0; kernel < kernels; ++kernel)
            b->Args({ w, h, 0, kernel });
});
BENCHMARK(OutlineOnly)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({ "w", "h", "outline", "kernel" });
    for (const auto& [w, h] : { std::pair { 640, 480 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } })
        b->Args({ w, h, 1, 0 });
});

BENCHMARK_MAIN();
