#pragma once
// Builds a version block in the Windows version-resource layout (VS_VERSIONINFO):
// every node is its length, its value length and its type (16 bits each, little endian),
// a zero-ended UTF-16 key, padding to 4 bytes, the value, then its children, each
// starting on a 4-byte boundary. Plain C++, so the build's own generator can use it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os
{

struct VersionNode {
    std::u16string Key;
    uint16_t Type = 1; // 1 text, 0 binary
    uint16_t ValueLength = 0; // characters (zero included) for text, bytes for binary
    std::vector<uint8_t> Value; // the value's bytes as stored
    std::vector<VersionNode> Children;
};

// The bytes of one node and its children; its length field excludes trailing padding.
std::vector<uint8_t> SerializeVersionNode(const VersionNode& node);

// A text value node: the value with its zero, the length counted in characters.
VersionNode VersionStringNode(const std::u16string& key, const std::u16string& value);

inline constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;

// VS_FIXEDFILEINFO, 52 bytes.
struct VersionFixedInfo {
    uint32_t FileVersionMS = 0;
    uint32_t FileVersionLS = 0;
    uint32_t ProductVersionMS = 0;
    uint32_t ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0x3F;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0;
    uint32_t FileType = 1; // an application
    uint32_t FileSubtype = 0;
    uint32_t FileDateMS = 0;
    uint32_t FileDateLS = 0;
};

struct VersionStringTable {
    std::u16string Key; // language and code page as eight hex digits, "040904B0"
    std::vector<std::pair<std::u16string, std::u16string>> Strings;
};

struct VersionBlockSpec {
    std::optional<VersionFixedInfo> Fixed;
    std::vector<VersionStringTable> Tables;
    std::vector<std::pair<uint16_t, uint16_t>> Translations; // language, code page; none: no VarFileInfo
};

// The whole VS_VERSIONINFO block.
std::vector<uint8_t> BuildVersionBlock(const VersionBlockSpec& spec);

// The fixed part for a version of up to four dot-separated numbers ("1.0.0"); missing ones are 0.
VersionFixedInfo FixedInfoFromVersion(const std::string& version);

} // namespace os
