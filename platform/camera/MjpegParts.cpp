/*
 * Splits the bytes of a multipart stream into parts with a state machine over one growing buffer.
 * Feed appends, runs steps until one needs more bytes, then erases what was consumed. Boundary
 * waits for the boundary line, Headers gathers a Content-Length up to the blank line, Body hands
 * over exactly that many bytes, UntilBoundary searches for a newline and the boundary when no
 * length came, and Skip throws away an oversized part as it arrives. FPos marks the consumed bytes
 * and FScan how far a search got; both count from the start of FIn and are shifted when Feed
 * erases.
 */
#include "platform/camera/MjpegParts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{

constexpr int kMaxHeaderLines = 64;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The value of a "Content-Length:" line, saturated far above any part; false for another line.
bool ContentLength(const std::string& line, size_t& length)
{
    // Compared in lower case, so "CONTENT-LENGTH:" matches too; the name must open the line.
    static const char kName[] = "content-length:";
    const size_t n = sizeof kName - 1;
    if (line.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i])
            return false;
    }
    size_t i = n;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i == line.size() || !std::isdigit(static_cast<unsigned char>(line[i])))
        return false;
    // Capped at each digit, so a length of thirty digits ends at 2^48 rather than wrapping.
    constexpr size_t kSaturated = size_t { 1 } << 48;
    length = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        length = std::min(length * 10 + static_cast<size_t>(line[i] - '0'), kSaturated);
    return true;
}

} // namespace

TMjpegPartReader::TMjpegPartReader(size_t maxPart)
    : FMaxPart(maxPart)
{
}

void TMjpegPartReader::Feed(const uint8_t* data, size_t size, const TPartHandler& onPart)
{
    if (size > 0)
        FIn.insert(FIn.end(), data, data + size);
    // A step returns true after it made progress or changed state, and false when it must wait for
    // more bytes.
    for (bool more = true; more;) {
        switch (FState) {
        case TState::Boundary:
            more = StepBoundary();
            break;
        case TState::Headers:
            more = StepHeaders();
            break;
        case TState::Body:
            more = StepBody(onPart);
            break;
        case TState::UntilBoundary:
            more = StepUntilBoundary(onPart);
            break;
        case TState::Skip:
            more = StepSkip();
            break;
        }
    }
    // Consumed bytes go; a body still being searched keeps its start.
    FIn.erase(FIn.begin(), FIn.begin() + static_cast<std::ptrdiff_t>(FPos));
    // Erasing FPos bytes moves the search mark with them: FPos 100 and FScan 140 become 0 and 40.
    FScan -= std::min(FScan, FPos);
    FPos = 0;
}

TMjpegPartReader::TLine TMjpegPartReader::ReadLine(std::string& line)
{
    const uint8_t* begin = FIn.data() + FPos;
    const size_t left = FIn.size() - FPos;
    const auto* nl = static_cast<const uint8_t*>(left ? std::memchr(begin, '\n', left) : nullptr);
    if (!nl) {
        // An unfinished line is kept while it could still be a header; past kMaxLine every held
        // byte is thrown away, and FDropLine makes the next newline end the dropped line.
        if (left <= kMaxLine)
            return TLine::More;
        // No line of a camera: dropped up to its end, which is yet to come.
        FPos = FIn.size();
        FDropLine = true;
        return TLine::Dropped;
    }
    const size_t length = static_cast<size_t>(nl - begin);
    FPos += length + 1;
    // The limit allows a line of kMaxLine characters plus its '\r'.
    if (FDropLine || length > kMaxLine + 1) {
        FDropLine = false;
        return TLine::Dropped;
    }
    line.assign(reinterpret_cast<const char*>(begin), length);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return TLine::Whole;
}

bool TMjpegPartReader::StepBoundary()
{
    std::string line;
    const TLine read = ReadLine(line);
    if (read != TLine::Whole)
        return read == TLine::Dropped;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    // Before a boundary is known, any "--" line longer than two characters becomes it. Later lines
    // need only start with it, so the closing "--boundary--" also matches.
    const bool boundary = FBoundary.empty() ? line.size() > 2 && StartsWith(line, "--") : StartsWith(line, FBoundary);
    if (!boundary)
        return true; // filler between parts
    if (FBoundary.empty())
        FBoundary = line;
    FState = TState::Headers;
    FHasLength = false;
    FLength = 0;
    FHeaderLines = 0;
    return true;
}

bool TMjpegPartReader::StepHeaders()
{
    std::string line;
    const TLine read = ReadLine(line);
    if (read == TLine::Dropped)
        FState = TState::Boundary; // a line too long for a header: the part is given up
    if (read != TLine::Whole)
        return read == TLine::Dropped;
    if (line.empty()) {
        // A body without a length is searched from its first byte.
        FScan = FPos;
        if (!FHasLength) {
            FState = TState::UntilBoundary;
        } else if (FLength > FMaxPart) {
            ++FSkipped;
            StartSkip();
        } else {
            // A part announced as empty is never handed to onPart.
            FState = FLength == 0 ? TState::Boundary : TState::Body;
        }
        return true;
    }
    // A boundary among the headers means the part before had no body; the headers begin again.
    if (StartsWith(line, FBoundary)) {
        FHasLength = false; // a part with no body: the next one starts here
        FHeaderLines = 0;
        return true;
    }
    if (++FHeaderLines > kMaxHeaderLines) {
        FState = TState::Boundary;
        return true;
    }
    size_t length = 0;
    if (ContentLength(line, length)) {
        FHasLength = true;
        FLength = length;
    }
    return true;
}

bool TMjpegPartReader::StepBody(const TPartHandler& onPart)
{
    // The whole announced body must be buffered first; it never exceeds FMaxPart here.
    if (FIn.size() - FPos < FLength)
        return false;
    onPart(FIn.data() + FPos, FLength);
    FPos += FLength;
    FState = TState::Boundary;
    return true;
}

size_t TMjpegPartReader::FindBoundary(size_t from) const
{
    // The newline plus the boundary; the check on i + need keeps memcmp inside the buffer.
    const size_t need = FBoundary.size() + 1;
    const uint8_t* data = FIn.data();
    for (size_t i = from; i + need <= FIn.size();) {
        const auto* nl = static_cast<const uint8_t*>(std::memchr(data + i, '\n', FIn.size() - i));
        if (!nl)
            break;
        i = static_cast<size_t>(nl - data);
        if (i + need > FIn.size())
            break;
        if (std::memcmp(data + i + 1, FBoundary.data(), FBoundary.size()) == 0)
            return i;
        ++i;
    }
    return std::string::npos;
}

bool TMjpegPartReader::StepUntilBoundary(const TPartHandler& onPart)
{
    const size_t at = FindBoundary(FScan);
    if (at != std::string::npos) {
        size_t end = at;
        // The '\r' of the "\r\n" before the boundary is not part of the body.
        if (end > FPos && FIn[end - 1] == '\r')
            --end;
        if (end > FPos)
            onPart(FIn.data() + FPos, end - FPos);
        // FPos stops just after the newline, so StepBoundary reads the boundary line itself.
        FPos = at + 1;
        FState = TState::Boundary;
        return true;
    }
    // A boundary may still begin in the last bytes; everything before them was searched.
    FScan = std::max(FPos, FIn.size() - std::min(FIn.size(), FBoundary.size() + 1));
    if (FIn.size() - FPos > FMaxPart) {
        ++FSkipped;
        StartSkip();
    }
    return false;
}

void TMjpegPartReader::StartSkip()
{
    FState = TState::Skip;
    // Moving FPos up to FScan lets Feed erase everything before the tail.
    FScan = std::max(FPos, FIn.size() - std::min(FIn.size(), FBoundary.size() + 1));
    FPos = FScan;
}

bool TMjpegPartReader::StepSkip()
{
    // Dropped as it comes: only the last bytes stay, where the next boundary may begin.
    const size_t at = FindBoundary(FScan);
    if (at != std::string::npos) {
        FPos = at + 1;
        FState = TState::Boundary;
        return true;
    }
    FScan = std::max(FPos, FIn.size() - std::min(FIn.size(), FBoundary.size() + 1));
    FPos = FScan;
    return false;
}
