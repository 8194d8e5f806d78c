#pragma once
// Helpers for tests that listen to the mixer: sounds made with ffmpeg, the SDL disk
// driver's output read back, and a fake system player that records its arguments.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace audiotest
{

// Runs ffmpeg (no shell) to write `out` from a lavfi source; false when it failed.
bool MakeSound(const QString& out, const QString& lavfiSource, const QStringList& outputOptions = {});

// A stereo 44100 Hz 16-bit WAV holding one constant level: a level is easy to hear
// in the rendered output, and copies that overlap add up exactly.
bool MakeLevelWav(const QString& out, double seconds, double level = 0.1);

// The 16-bit sample value the mixer holds for a level written by MakeLevelWav.
int16_t LevelSample(double level = 0.1);

// One segment of equal frames in the rendered output: the left channel's value and how many frames.
struct Segment {
    int16_t value;
    size_t frames;
    bool operator==(const Segment&) const = default;
};

// What a listener hears: the output as segments of equal frames (both channels must agree).
std::vector<Segment> Listen(const std::vector<int16_t>& interleaved);

// The same for a rendered file, split into the silence before the first sound (which
// includes what the driver wrote before the mixer ran) and the segments from there on.
struct Heard {
    size_t silenceBefore = 0;
    std::vector<Segment> then;
};
Heard ListenTo(const QString& renderedFile);

// The raw stereo samples the disk driver wrote.
std::vector<int16_t> ReadRendered(const QString& file);

// Sets SDL to render into a file without pacing, and holds the mixer at frame 0 so
// that nothing is rendered until the test moves the hold on.
class DiskOutput
{
public:
    explicit DiskOutput(const QString& file);
    ~DiskOutput();
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;

    // Renders until exactly `frame` frames exist since the output opened; false on timeout.
    static bool RenderTo(uint64_t frame);
    // The same, `frames` further on.
    static bool RenderMore(uint64_t frames);
};

// A fake "paplay" (or another name) in a folder that becomes the whole PATH. Each start
// appends its process id and its arguments to a log, then sleeps like a playing sound.
class FakePlayer
{
public:
    explicit FakePlayer(const QString& name = "paplay");
    ~FakePlayer();
    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;

    // Each start as its lines: pid, then the arguments. Waits (bounded) for `starts` starts.
    std::vector<QStringList> Starts(int starts) const;
    // The starts logged so far, without waiting.
    std::vector<QStringList> StartsNow() const;

private:
    QTemporaryDir dir_;
    QString log_;
    QByteArray oldPath_;
};

// Whether a process of that id still exists (our child, reaped, does not).
bool ProcessExists(qint64 pid);

} // namespace audiotest
