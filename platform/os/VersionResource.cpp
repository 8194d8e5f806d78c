/*
 * Reads the version block out of an ELF file with libelf, and looks values up in it the way the
 * Windows version API does. ElfFile opens the file and finds the named section.
 * GetFileVersionInfoSize and GetFileVersionInfo each open the file anew, so a caller sizes a
 * buffer with the first and fills it with the second. VerQueryValue needs only the bytes:
 * parseNode decodes one node's header and key within a bound, and findChild walks a parent's
 * children. Each path element therefore narrows the bounds to the chosen child.
 */
#include "platform/os/VersionResource.h"

#include "platform/os/FileHandle.h"

#include <QFile>
#include <QStringList>

#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace os
{

namespace
{

// No real block comes near this; a bigger section is not ours.
constexpr uint64_t maxBlockSize = 0x10000;

class ElfFile
{
public:
    explicit ElfFile(const QString& fileName)
    {
        // libelf needs elf_version before elf_begin, and the static makes that call once. A
        // failure leaves elf_ null, so versionSection reports ENOEXEC.
        static const bool libraryReady = elf_version(EV_CURRENT) != EV_NONE;
        fd_ = TFileHandle(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd_.Valid())
            return;
        if (libraryReady)
            elf_ = elf_begin(fd_.Get(), ELF_C_READ, nullptr);
    }
    // The section data belongs to elf_, so pointers returned by versionSection are dangling once
    // this runs.
    ~ElfFile()
    {
        if (elf_)
            elf_end(elf_);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    // The block's bytes; null with errno set when there is none.
    const Elf_Data* versionSection()
    {
        if (!fd_.Valid())
            return nullptr; // errno from open
        if (!elf_ || elf_kind(elf_) != ELF_K_ELF)
            return fail(ENOEXEC);
        size_t names = 0;
        // This is the index of the section-name string table, which is needed to read each
        // section's name.
        if (elf_getshdrstrndx(elf_, &names) != 0)
            return fail(ENOEXEC);
        for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn; scn = elf_nextscn(elf_, scn)) {
            GElf_Shdr shdr;
            if (!gelf_getshdr(scn, &shdr))
                return fail(ENOEXEC);
            const char* name = elf_strptr(elf_, names, shdr.sh_name);
            if (!name || std::strcmp(name, VersionSectionName) != 0)
                continue;
            // A section with the right name but the wrong type, no bytes, or more than 64 KiB ends
            // the search with ENODATA; no later section of the same name is tried.
            if (shdr.sh_type != SHT_PROGBITS || shdr.sh_size == 0 || shdr.sh_size > maxBlockSize)
                return fail(ENODATA);
            const Elf_Data* data = elf_getdata(scn, nullptr);
            // A missing buffer, or one shorter than the header states, is reported as EIO.
            if (!data || !data->d_buf || data->d_size != shdr.sh_size)
                return fail(EIO);
            return data;
        }
        return fail(ENODATA);
    }

private:
    static const Elf_Data* fail(int code)
    {
        errno = code;
        return nullptr;
    }

    TFileHandle fd_;
    Elf* elf_ = nullptr;
};

uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

size_t align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

struct Node {
    size_t end = 0; // one past the node's last byte
    size_t valueOffset = 0;
    size_t valueBytes = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    size_t childrenOffset = 0;
    QString key;
};

// Parses the node at offset, which must lie wholly before limit.
bool parseNode(const uint8_t* base, size_t offset, size_t limit, Node& node)
{
    // Written as limit - offset so that the bound check cannot overflow. Six bytes hold the three
    // 16-bit header fields.
    if (offset > limit || limit - offset < 6)
        return false;
    const size_t length = read16(base + offset);
    // The length must cover the header and stay within limit, so a child can never reach past its
    // parent.
    if (length < 6 || length > limit - offset)
        return false;
    node.end = offset + length;
    node.valueLength = read16(base + offset + 2);
    node.type = read16(base + offset + 4);
    node.key.clear();
    size_t p = offset + 6;
    for (;; p += 2) {
        if (p + 2 > node.end)
            return false; // key without its zero
        const uint16_t c = read16(base + p);
        if (c == 0)
            break;
        node.key.append(QChar(c));
    }
    // The value starts at the next 4-byte boundary after the key's zero, clamped to the node's end
    // when the node has no room left.
    node.valueOffset = std::min(align4(p + 2), node.end);
    // Text lengths count UTF-16 units, so a type 1 node with valueLength 4 wants 8 bytes. The
    // bytes taken are cut to what the node actually holds.
    const size_t wanted = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
    node.valueBytes = std::min(wanted, node.end - node.valueOffset);
    node.childrenOffset = align4(node.valueOffset + node.valueBytes);
    return true;
}

bool findChild(const uint8_t* base, const Node& parent, const QString& key, Node& child)
{
    size_t at = parent.childrenOffset;
    while (at < parent.end) {
        if (!parseNode(base, at, parent.end, child))
            return false;
        if (child.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
        // Siblings start on 4-byte boundaries, because the writer pads before each child.
        at = align4(child.end);
    }
    return false;
}

} // namespace

uint32_t GetFileVersionInfoSize(const QString& fileName)
{
    ElfFile file(fileName);
    const Elf_Data* data = file.versionSection();
    // d_size was checked to equal sh_size and to stay within 64 KiB, so the cast loses no bits.
    return data ? static_cast<uint32_t>(data->d_size) : 0;
}

bool GetFileVersionInfo(const QString& fileName, uint32_t size, void* data)
{
    ElfFile file(fileName);
    const Elf_Data* section = file.versionSection();
    if (!section)
        return false;
    // Copies at most size bytes. A smaller buffer gets the start of the block, and the call still
    // succeeds.
    std::memcpy(data, section->d_buf, std::min<size_t>(size, section->d_size));
    return true;
}

bool VerQueryValue(const void* block, uint32_t blockSize, const QString& subBlock, const void** value, uint32_t* length)
{
    const auto* base = static_cast<const uint8_t*>(block);
    Node node;
    if (!block || !parseNode(base, 0, blockSize, node)) {
        errno = ENODATA;
        return false;
    }
    // "\StringFileInfo\040904B0\FileVersion" gives three names. "\" gives none and leaves the
    // root, whose value is the fixed part.
    for (const QString& name : subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        Node child;
        if (!findChild(base, node, name, child)) {
            errno = ENODATA;
            return false;
        }
        node = std::move(child);
    }
    // A node that declares a value but holds no bytes of it fails. A node with valueLength 0
    // succeeds with length 0.
    if (node.valueBytes == 0 && node.valueLength != 0) {
        errno = ENODATA;
        return false;
    }
    *value = base + node.valueOffset;
    *length = static_cast<uint32_t>(node.type == 1 ? node.valueBytes / 2 : node.valueBytes);
    return true;
}

} // namespace os
