/*
 * Builds a version block with os::BuildVersionBlock from a spec holding fixed info, one string
 * table and two translations, then reads it back through os::VerQueryValue by backslash-separated
 * paths. The writer is checked against a hand-written byte layout. The reader is checked for
 * case-insensitive lookup, ENODATA on missing keys and bounds on short or inconsistent blocks.
 * GetFileVersionInfoSize and GetFileVersionInfo are checked to report through errno why a file has
 * no block.
 */
#include "platform/os/VersionResource.h"
#include "platform/os/VersionBlockWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace
{

// Table 040904B0 holds CompanyName and an empty value, and the translations are 0409/04B0 and
// 0407/04E4; the lookups below depend on exactly these entries.
std::vector<uint8_t> sampleBlock()
{
    os::VersionBlockSpec spec;
    spec.Fixed = os::FixedInfoFromVersion("2.7.1");
    spec.Tables.push_back({ u"040904B0", { { u"CompanyName", u"Quelbar" }, { u"Empty", u"" } } });
    spec.Translations = { { 0x0409, 0x04B0 }, { 0x0407, 0x04E4 } };
    return os::BuildVersionBlock(spec);
}

// length counts UTF-16 units, so twice as many bytes are copied; memcpy avoids assuming the value
// pointer is aligned for char16_t.
QString text(const void* value, uint32_t length)
{
    std::u16string s(length, u'\0');
    std::memcpy(s.data(), value, size_t { length } * 2);
    return QString::fromStdU16String(s);
}

TEST(VersionBlockWriter, WritesTheDocumentedLayout)
{
    // "A" = "b": length 16 (6 header + "A\0" + 2 padding + "b\0"), 2 characters, text.
    const std::vector<uint8_t> expected = { 16, 0, 2, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 'b', 0, 0, 0 };
    EXPECT_EQ(os::SerializeVersionNode(os::VersionStringNode(u"A", u"b")), expected);

    const auto block = sampleBlock();
    ASSERT_GE(block.size(), 40u + 52u);
    // The first 16-bit word is the block's total length and the second is the 52-byte length of
    // the fixed info value, both little-endian.
    EXPECT_EQ(block[0] | (block[1] << 8), int(block.size()));
    EXPECT_EQ(block[2] | (block[3] << 8), 52);
    uint32_t signature = 0;
    std::memcpy(&signature, block.data() + 40, 4); // after the key "VS_VERSION_INFO" and padding
    EXPECT_EQ(signature, os::FixedFileInfoSignature);
}

TEST(VerQueryValue, FindsValuesByPathIgnoringCase)
{
    const auto block = sampleBlock();
    const auto size = uint32_t(block.size());
    const void* value = nullptr;
    uint32_t length = 0;

    // "\\" selects the root value, the 52-byte fixed info. Version 2.7.1 appears as (2<<16)|7 in
    // word 2 and 1<<16 in word 3, so its fourth part is 0.
    ASSERT_TRUE(os::VerQueryValue(block.data(), size, "\\", &value, &length));
    EXPECT_EQ(length, 52u);
    uint32_t fixed[4];
    std::memcpy(fixed, value, sizeof fixed);
    EXPECT_EQ(fixed[2], (2u << 16) | 7u);
    EXPECT_EQ(fixed[3], 1u << 16);

    // Leading and trailing backslashes are optional, and case is ignored in every segment of the
    // path.
    for (const char* path : { "\\StringFileInfo\\040904B0\\CompanyName", "\\stringfileinfo\\040904b0\\COMPANYNAME",
             "StringFileInfo\\040904B0\\CompanyName\\" }) {
        ASSERT_TRUE(os::VerQueryValue(block.data(), size, path, &value, &length)) << path;
        // The length includes the terminating NUL: "Quelbar" has 7 characters and 8 are returned,
        // just as the empty value gives 1 below.
        EXPECT_EQ(text(value, length), QString(QChar(0)).prepend("Quelbar")) << path;
    }
    ASSERT_TRUE(os::VerQueryValue(block.data(), size, "\\StringFileInfo\\040904B0\\Empty", &value, &length));
    EXPECT_EQ(length, 1u);

    ASSERT_TRUE(os::VerQueryValue(block.data(), size, "\\VarFileInfo\\Translation\\", &value, &length));
    // Translation is binary: 8 bytes for two entries, each a little-endian language word followed
    // by a code-page word.
    EXPECT_EQ(length, 8u);
    const uint8_t firstEntry[4] = { 0x09, 0x04, 0xB0, 0x04 };
    EXPECT_EQ(std::memcmp(value, firstEntry, 4), 0);

    errno = 0;
    EXPECT_FALSE(os::VerQueryValue(block.data(), size, "\\StringFileInfo\\040904B0\\Missing", &value, &length));
    EXPECT_EQ(errno, ENODATA);
    // A table key absent from the block fails just like a missing value.
    EXPECT_FALSE(os::VerQueryValue(block.data(), size, "\\StringFileInfo\\04070000\\CompanyName", &value, &length));
}

TEST(VerQueryValue, DamagedBlocksFailWithoutReadingPastThem)
{
    const auto good = sampleBlock();
    const void* value = nullptr;
    uint32_t length = 0;
    const QString path = "\\StringFileInfo\\040904B0\\CompanyName";

    // Cut short anywhere: the lengths no longer fit, so nothing is found.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        // Every seventh length from 0 up, so cuts fall inside headers, keys and values alike.
        std::vector<uint8_t> shortBlock(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(os::VerQueryValue(shortBlock.data(), uint32_t(cut), path, &value, &length)) << cut;
    }

    std::vector<uint8_t> zeroLength = good;
    // A root length of 0 must not be read as an empty but valid node.
    zeroLength[0] = zeroLength[1] = 0;
    EXPECT_FALSE(os::VerQueryValue(zeroLength.data(), uint32_t(zeroLength.size()), "\\", &value, &length));

    // A text value whose length overstates the node is cut at the node's end.
    os::VersionNode overstated = os::VersionStringNode(u"K", u"ab");
    // A ValueLength of 500 against a node that holds "ab" and its NUL; the reader caps it at the 3
    // characters present.
    overstated.ValueLength = 500;
    const auto bytes = os::SerializeVersionNode(overstated);
    ASSERT_TRUE(os::VerQueryValue(bytes.data(), uint32_t(bytes.size()), "\\", &value, &length));
    EXPECT_EQ(length, 3u);

    EXPECT_FALSE(os::VerQueryValue(nullptr, 0, "\\", &value, &length));
}

TEST(GetFileVersionInfoSize, ReportsWhyThereIsNoBlock)
{
    QTemporaryDir dir;
    QFile notElf(dir.filePath("notes.txt"));
    ASSERT_TRUE(notElf.open(QIODevice::WriteOnly));
    notElf.write("just text\n");
    notElf.close();

    // ENOENT for a missing path, ENOEXEC for a text file or a folder, and ENODATA for a real
    // executable without a block; in each case GetFileVersionInfo into an 8-byte buffer fails too.
    const struct {
        QString file;
        int error;
    } cases[] = {
        { dir.filePath("absent"), ENOENT }, { notElf.fileName(), ENOEXEC }, { dir.path(), ENOEXEC },
        { "/proc/self/exe", ENODATA }, // this test program carries no block
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(os::GetFileVersionInfoSize(c.file), 0u) << c.file.toStdString();
        EXPECT_EQ(errno, c.error) << c.file.toStdString();
        char buf[8];
        EXPECT_FALSE(os::GetFileVersionInfo(c.file, sizeof buf, buf));
    }
}

} // namespace
