#pragma once
// Decodes an audio file of any format FFmpeg knows into the mixer's format.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace audio
{

// The one format every sound is held and mixed in: interleaved stereo 16-bit at 44100 Hz.
constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;

class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Decoder
{
public:
    // Opens the file and decodes up to its first samples, so a file that is not
    // decodable audio fails here. Raises DecodeError with FFmpeg's reason.
    explicit Decoder(const std::string& path);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes one more packet; false once the whole file is decoded. A damaged
    // packet later in the file ends the sound there instead of failing.
    bool DecodeMore();

    // Every sample decoded so far, interleaved stereo.
    std::vector<int16_t> Samples;

private:
    struct State;
    std::unique_ptr<State> d;
};

// The whole file at once.
std::vector<int16_t> DecodeFile(const std::string& path);

} // namespace audio
