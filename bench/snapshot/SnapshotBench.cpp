// The alarm tick's snapshot step at camera resolutions: encoding alone, and the whole
// save (name, unique-name test, encoding, write) into a temporary folder.

#include "detector/Snapshot.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

// Builds a test picture whose bytes vary with x and y, so the encoder gets detail rather than a
// flat image; p steps 4 bytes per pixel and only the first three bytes of each pixel are written.
TRVMBitmap scene(int w, int h)
{
    TRVMBitmap picture(w, h);
    uint8_t* p = picture.Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x ^ y);
            p[1] = static_cast<uint8_t>((x * 3 + y) >> 2);
            p[2] = static_cast<uint8_t>(y);
        }
    return picture;
}

void Encode(benchmark::State& state)
{
    // The picture is built once before the timed loop, so only EncodeJpeg is measured.
    const TRVMBitmap picture = scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeJpeg(picture));
}
BENCHMARK(Encode)->Args({ 640, 480 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);

void Save(benchmark::State& state)
{
    const TRVMBitmap picture = scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // QTemporaryDir removes the folder and every snapshot written into it when dir goes out of
    // scope at the end of the benchmark.
    QTemporaryDir dir;
    QDateTime stamp(QDate(2024, 1, 31), QTime(0, 0));
    for (auto _ : state) {
        // The stamp moves 100 ms per iteration, so each save is named from a later time than the
        // one before.
        stamp = stamp.addMSecs(100);
        SaveSnapshot(picture, GetUniqueFileName(JoinSnapshotPath(dir.path(), SnapshotFileName(stamp))));
    }
}
BENCHMARK(Save)->Args({ 640, 480 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
