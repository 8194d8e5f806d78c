#pragma once
// The parts of an MJPEG stream over HTTP (multipart/x-mixed-replace), read from its
// bytes as they come. The boundary is the first "--" line of the stream itself, so a
// camera whose parts disagree with its header still plays. A part is known by its
// Content-Length, else it ends at the next boundary. A part longer than the largest
// one accepted is dropped as it arrives, never held: the reader never holds much
// more than one accepted part, whatever the camera announces or sends.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMjpegPartReader
{
public:
    using TPartHandler = std::function<void(const uint8_t* data, size_t size)>;

    explicit TMjpegPartReader(size_t maxPart);

    // Takes the next bytes of the stream; onPart runs for every part they complete,
    // with bytes valid during the call only.
    void Feed(const uint8_t* data, size_t size, const TPartHandler& onPart);

    // The bytes held now for parts and lines not yet complete.
    size_t Buffered() const { return FIn.size(); }
    // Parts dropped because they were longer than the largest accepted.
    size_t SkippedParts() const { return FSkipped; }

    // Longer boundary or header lines are not lines of a camera.
    static constexpr size_t kMaxLine = 1024;

private:
    enum class TState { Boundary, Headers, Body, UntilBoundary, Skip };
    enum class TLine { Whole, More, Dropped };

    TLine ReadLine(std::string& line);
    // Each step returns false when it needs more bytes.
    bool StepBoundary();
    bool StepHeaders();
    bool StepBody(const TPartHandler& onPart);
    bool StepUntilBoundary(const TPartHandler& onPart);
    bool StepSkip();
    // Where "\n" + the boundary starts at or after from, or npos.
    size_t FindBoundary(size_t from) const;
    void StartSkip();

    size_t FMaxPart;
    std::vector<uint8_t> FIn; // bytes from FPos on are not yet consumed
    size_t FPos = 0;
    size_t FScan = 0; // how far a body was searched for the boundary already
    TState FState = TState::Boundary;
    std::string FBoundary;
    size_t FLength = 0;
    bool FHasLength = false;
    bool FDropLine = false; // the rest of a line too long to be a camera's is dropped
    int FHeaderLines = 0;
    size_t FSkipped = 0;
};
