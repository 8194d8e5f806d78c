/*
 * Reads a program file's version block and takes from it the strings of the first translation and
 * the file version of the fixed part. readBlock sizes a byte buffer and fills it, raising the last
 * OS error when either step fails. ReadVersionBlockStrings reads the first translation entry,
 * builds the string table's path from its language and code page, and copies each key found into
 * its TEXEVersionData member through a table of member pointers; textValue keeps each value inside
 * the block. GetFileVersion reads the block by itself and reports every failure as all bits set
 * instead of raising.
 */
#include "app/versioninfo.h"

#include "platform/os/OSError.h"
#include "platform/os/VersionBlockWriter.h"
#include "platform/os/VersionResource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

// A value stored as binary reports its length in bytes, not characters: never read past the block.
QString textValue(const void* block, uint32_t blockSize, const void* value, uint32_t length)
{
    // The value's offset in the block bounds the length to the UTF-16 units left before the
    // block's end: blockSize 100, offset 90, length 20 gives min(20, 10 / 2) = 5 characters.
    const auto offset = static_cast<size_t>(static_cast<const uint8_t*>(value) - static_cast<const uint8_t*>(block));
    length = static_cast<uint32_t>(std::min<size_t>(length, (blockSize - offset) / 2));
    // The value need not be aligned for char16_t: copy it out byte by byte.
    std::u16string text(length, u'\0');
    std::memcpy(text.data(), value, size_t(length) * 2);
    // The reported length may count the terminating zero, so the text is cut at the first zero.
    const auto zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
    return QString::fromStdU16String(text);
}

std::vector<uint8_t> readBlock(const QString& fileName)
{
    const uint32_t size = os::GetFileVersionInfoSize(fileName);
    // A size of zero means no block, or that it could not be read.
    if (size == 0)
        os::RaiseLastOSError();
    std::vector<uint8_t> block(size);
    if (!os::GetFileVersionInfo(fileName, size, block.data()))
        os::RaiseLastOSError();
    return block;
}

} // namespace

void ReadVersionBlockStrings(const void* block, uint32_t blockSize, TEXEVersionData& Data)
{
    const void* value = nullptr;
    uint32_t length = 0;
    if (!os::VerQueryValue(block, blockSize, QStringLiteral("\\VarFileInfo\\Translation\\"), &value, &length))
        os::RaiseLastOSError();
    // An entry is two little-endian 16-bit words, language then code page; fewer than 4 bytes is
    // raised as ENODATA.
    if (length < 4)
        os::RaiseLastOSError(ENODATA);
    uint8_t entry[4];
    std::memcpy(entry, value, 4);
    const unsigned language = entry[0] | (entry[1] << 8);
    const unsigned codePage = entry[2] | (entry[3] << 8);
    // Each word becomes four upper-case hex digits: language 0x0c0a with code page 0x4e4 gives
    // "\StringFileInfo\0C0A04E4".
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2")
                              .arg(language, 4, 16, QLatin1Char('0'))
                              .arg(codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();

    const struct {
        const char* key;
        QString TEXEVersionData::*field;
    } fields[] = {
        { "\\CompanyName", &TEXEVersionData::CompanyName },
        { "\\FileDescription", &TEXEVersionData::FileDescription },
        { "\\FileVersion", &TEXEVersionData::FileVersion },
        { "\\InternalName", &TEXEVersionData::InternalName },
        { "\\LegalCopyright", &TEXEVersionData::LegalCopyright },
        { "\\LegalTrademarks", &TEXEVersionData::LegalTrademarks },
        { "\\OriginalFileName", &TEXEVersionData::OriginalFileName },
        { "\\ProductName", &TEXEVersionData::ProductName },
        { "\\ProductVersion", &TEXEVersionData::ProductVersion },
        { "\\Comments", &TEXEVersionData::Comments },
        { "\\PrivateBuild", &TEXEVersionData::PrivateBuild },
        { "\\SpecialBuild", &TEXEVersionData::SpecialBuild },
    };
    for (const auto& f : fields) {
        // A key the table lacks leaves its field untouched.
        if (os::VerQueryValue(block, blockSize, table + QLatin1String(f.key), &value, &length))
            Data.*f.field = textValue(block, blockSize, value, length);
    }
}

void ReadExeVersionData(const QString& FileName, TEXEVersionData& Data)
{
    const std::vector<uint8_t> block = readBlock(FileName);
    ReadVersionBlockStrings(block.data(), static_cast<uint32_t>(block.size()), Data);
}

uint32_t GetFileVersion(const QString& FileName)
{
    const uint32_t size = os::GetFileVersionInfoSize(FileName);
    // Unlike ReadExeVersionData, this never raises.
    if (size == 0)
        return 0xFFFFFFFF;
    std::vector<uint8_t> block(size);
    const void* value = nullptr;
    uint32_t length = 0;
    // The fixed part is 52 bytes, so a shorter value is taken as missing.
    if (!os::GetFileVersionInfo(FileName, size, block.data())
        || !os::VerQueryValue(block.data(), size, QStringLiteral("\\"), &value, &length) || length < 52)
        return 0xFFFFFFFF;
    // Words 0 and 2 of the fixed part: the signature and the file version's high 32 bits, e.g.
    // 0x00030007 for major 3, minor 7.
    uint32_t fixed[3];
    std::memcpy(fixed, value, sizeof fixed);
    if (fixed[0] != os::FixedFileInfoSignature)
        return 0xFFFFFFFF;
    return fixed[2];
}
