#pragma once
// One SDL2 output stream at 44100 Hz stereo into which every playing sound is mixed.

#include "platform/audio/SoundCache.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace audio
{

class Mixer
{
public:
    static Mixer& Instance();

    // Opens the default output device; false when SDL or the device cannot start.
    bool Open();
    // Silences and releases every stream and closes the device; harmless when closed.
    void Close();
    bool IsOpen() const;

    // While open, the device itself runs only while copies play and for a grace time
    // after the last one (a file output always runs): an idle output costs no thread.
    bool DeviceRunning() const;
    // The grace time (two seconds unless a test shortens it).
    void SetIdleGrace(std::chrono::milliseconds grace);

    // A new stopped stream over the sound; 0 when the output is not open.
    uint32_t AddStream(std::shared_ptr<const Sound> sound, bool freeAtEnd);
    // False for a handle that is gone.
    bool Play(uint32_t handle, bool restart);
    bool Stop(uint32_t handle);
    bool Remove(uint32_t handle);
    // Streams held (playing or stopped).
    size_t StreamCount() const;

    // At most this many copies sound at once; the oldest gives way to a new one.
    static constexpr size_t MaxStreams = 64;

    // Seams for tests that listen to the output: the mixer renders up to the given
    // frame and then waits, so calls can be placed at exact points of the sound.
    void HoldOutputAt(std::optional<uint64_t> frame);
    // Frames rendered since the output was opened.
    uint64_t RenderedFrames() const;
    // Waits until at least the given number of frames were rendered; false on timeout.
    bool WaitForRendered(uint64_t frames, std::chrono::milliseconds timeout) const;

    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

private:
    Mixer();
    ~Mixer();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace audio
