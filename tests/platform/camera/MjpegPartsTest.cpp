// The MJPEG part reader on streams written out by hand, fed in pieces of every size.

#include "platform/camera/MjpegParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> Parts(const std::string& stream, size_t piece, size_t maxPart = 1000)
{
    TMjpegPartReader reader(maxPart);
    std::vector<std::string> parts;
    const auto keep
        = [&](const uint8_t* data, size_t size) { parts.emplace_back(reinterpret_cast<const char*>(data), size); };
    for (size_t at = 0; at < stream.size(); at += piece) {
        const std::string bytes = stream.substr(at, piece);
        reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keep);
    }
    return parts;
}

std::string Part(const std::string& body, bool withLength = true, const std::string& boundary = "--frame")
{
    std::string part = boundary + "\r\nContent-Type: image/jpeg\r\n";
    if (withLength)
        part += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return part + "\r\n" + body + "\r\n";
}

TEST(MjpegParts, PartsAreFoundWhateverPiecesTheBytesComeIn)
{
    const std::string binary("\xFF\xD8\n--fram\r\n\x00\xFF\xD9", 14);
    struct Case {
        const char* Name;
        std::string Stream;
        std::vector<std::string> Expected;
    };
    const std::vector<Case> cases = {
        { "lengths", Part("one") + Part(binary) + Part("three"), { "one", binary, "three" } },
        { "no lengths: each part ends at the boundary", Part("one", false) + Part(binary, false) + "--frame\r\n",
            { "one", binary } },
        { "filler before the first boundary and between parts",
            "junk line\r\n\r\n" + Part("one") + "\r\nfiller\r\n" + Part("two"), { "one", "two" } },
        { "LF line ends", "--frame\nContent-Length: 3\n\nabc\n--frame\n\ndef\n--frame\n", { "abc", "def" } },
        { "a part without a body and an end marker",
            "--frame\r\n--frame\r\nContent-length:  2\r\n\r\nab\r\n--frame--\r\n", { "ab" } },
        { "a header line too long", "--frame\r\nX: " + std::string(5000, 'x') + "\r\n\r\nlost\r\n" + Part("kept"),
            { "kept" } },
        { "an endless line before the boundary", std::string(5000, 'y') + "\r\n" + Part("kept"), { "kept" } },
    };
    for (const Case& c : cases) {
        for (size_t piece : { size_t { 1 }, size_t { 2 }, size_t { 7 }, size_t { 4096 } }) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Parts(c.Stream, piece), c.Expected);
        }
    }
}

TEST(MjpegParts, PartsLongerThanTheLargestAreDroppedWithoutBeingHeld)
{
    constexpr size_t kMax = 1 << 20;
    TMjpegPartReader reader(kMax);
    std::vector<std::string> parts;
    size_t held = 0;
    const auto feed = [&](const std::string& bytes) {
        reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
            [&](const uint8_t* data, size_t size) { parts.emplace_back(reinterpret_cast<const char*>(data), size); });
        held = std::max(held, reader.Buffered());
    };
    const std::string filler(64 * 1024, 'z');
    // A part that announces 2 GiB, and one that has no length, each far longer than the largest.
    for (const char* length : { "Content-Length: 2147483648\r\n", "" }) {
        SCOPED_TRACE(length);
        feed(std::string("--frame\r\n") + length + "\r\n");
        for (int i = 0; i < 48; ++i)
            feed(filler);
        feed("\r\n" + Part("next"));
    }
    EXPECT_EQ(parts, (std::vector<std::string> { "next", "next" }));
    EXPECT_EQ(reader.SkippedParts(), 2u);
    EXPECT_LE(held, kMax + filler.size());
}

} // namespace
