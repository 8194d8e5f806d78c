/*
 * Turns a tree of VersionNode values into the little-endian VS_VERSIONINFO byte layout, and builds
 * the usual tree from a VersionBlockSpec. BuildVersionBlock fills a root node with three parts:
 * the 52-byte fixed part, a StringFileInfo branch holding the string tables, and a VarFileInfo
 * branch holding the Translation pairs. It then hands the whole tree to SerializeVersionNode,
 * which recurses into the children. FixedInfoFromVersion supplies the fixed part from a dotted
 * version text. A node's length is known only after its children are written, so it is patched
 * into the node's first two bytes at the end.
 */
#include "platform/os/VersionBlockWriter.h"

#include <stdexcept>

namespace os
{

namespace
{

// Low byte first: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites two bytes already in out, so at + 1 must be below out.size().
void set16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Appends zero bytes until the size is a multiple of 4: a size of 38 gets two.
void pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

std::vector<uint8_t> utf16Bytes(const std::u16string& text, bool withZero)
{
    std::vector<uint8_t> out;
    for (char16_t c : text)
        put16(out, static_cast<uint16_t>(c));
    if (withZero)
        put16(out, 0);
    return out;
}

} // namespace

std::vector<uint8_t> SerializeVersionNode(const VersionNode& node)
{
    std::vector<uint8_t> out;
    // Holds the place of the node's length, which set16 fills in below once the children are in.
    put16(out, 0);
    put16(out, node.ValueLength);
    put16(out, node.Type);
    const auto key = utf16Bytes(node.Key, true);
    out.insert(out.end(), key.begin(), key.end());
    pad4(out);
    // No padding follows the value here. The pad before each child supplies it, so a node's length
    // ends at its last value or child byte, never at trailing padding.
    out.insert(out.end(), node.Value.begin(), node.Value.end());
    for (const VersionNode& child : node.Children) {
        pad4(out);
        const auto bytes = SerializeVersionNode(child);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The length field is 16 bits, and a parent holds every child's bytes, so an over-large child
    // throws here before its parent could.
    if (out.size() > 0xFFFF)
        throw std::length_error("version block node too large");
    set16(out, 0, static_cast<uint16_t>(out.size()));
    return out;
}

VersionNode VersionStringNode(const std::u16string& key, const std::u16string& value)
{
    VersionNode n;
    n.Key = key;
    n.Type = 1;
    // Counted in UTF-16 units with the zero: "1.0" gives 4, while Value holds 8 bytes.
    n.ValueLength = static_cast<uint16_t>(value.size() + 1);
    n.Value = utf16Bytes(value, true);
    return n;
}

std::vector<uint8_t> BuildVersionBlock(const VersionBlockSpec& spec)
{
    VersionNode root;
    root.Key = u"VS_VERSION_INFO";
    root.Type = 0;
    if (spec.Fixed) {
        const VersionFixedInfo& f = *spec.Fixed;
        // Thirteen words, 52 bytes: the signature, the structure version 0x00010000, then the
        // fields in VS_FIXEDFILEINFO order.
        for (uint32_t v : { FixedFileInfoSignature, 0x00010000u, f.FileVersionMS, f.FileVersionLS, f.ProductVersionMS,
                 f.ProductVersionLS, f.FileFlagsMask, f.FileFlags, f.FileOS, f.FileType, f.FileSubtype, f.FileDateMS,
                 f.FileDateLS })
            put32(root.Value, v);
        root.ValueLength = static_cast<uint16_t>(root.Value.size());
    }
    // StringFileInfo and each table keep the default Type 1 and carry no value, only children.
    if (!spec.Tables.empty()) {
        VersionNode sfi;
        sfi.Key = u"StringFileInfo";
        for (const VersionStringTable& t : spec.Tables) {
            VersionNode table;
            table.Key = t.Key;
            for (const auto& [key, value] : t.Strings)
                table.Children.push_back(VersionStringNode(key, value));
            sfi.Children.push_back(std::move(table));
        }
        root.Children.push_back(std::move(sfi));
    }
    if (!spec.Translations.empty()) {
        VersionNode var;
        var.Key = u"Translation";
        var.Type = 0;
        // Each pair takes four bytes, language then code page: 0x0409, 0x04B0 is stored as 09 04
        // B0 04.
        for (const auto& [language, codePage] : spec.Translations) {
            put16(var.Value, language);
            put16(var.Value, codePage);
        }
        var.ValueLength = static_cast<uint16_t>(var.Value.size());
        VersionNode vfi;
        vfi.Key = u"VarFileInfo";
        vfi.Children.push_back(std::move(var));
        root.Children.push_back(std::move(vfi));
    }
    return SerializeVersionNode(root);
}

VersionFixedInfo FixedInfoFromVersion(const std::string& version)
{
    uint32_t parts[4] = { 0, 0, 0, 0 };
    size_t part = 0;
    for (char c : version) {
        if (c == '.') {
            // A fourth dot ends the parse, so anything after the fourth number is ignored,
            // non-digits included.
            if (++part == 4)
                break;
        } else if (c >= '0' && c <= '9') {
            // Each number keeps only its low 16 bits: 65536 becomes 0, and 70000 becomes 4464.
            parts[part] = (parts[part] * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
        } else {
            throw std::invalid_argument("not a version number: " + version);
        }
    }
    VersionFixedInfo f;
    // "1.2.3" gives 0x00010002 for the high words and 0x00030000 for the low ones, the missing
    // fourth number being 0.
    f.FileVersionMS = f.ProductVersionMS = (parts[0] << 16) | parts[1];
    f.FileVersionLS = f.ProductVersionLS = (parts[2] << 16) | parts[3];
    return f;
}

} // namespace os
