/*
 * Tests the reading of version data from ELF files. Each case builds a version block from an
 * os::VersionBlockSpec or a hand-made os::VersionNode tree and writes it into a section of a
 * generated ELF file. It then checks what ReadExeVersionData puts into TEXEVersionData and what
 * GetFileVersion returns. Failing files must raise os::EOSError with a fixed errno and leave every
 * field as it was. Other tests hand raw bytes straight to ReadVersionBlockStrings, or read the
 * test program's own block, stripped and unstripped.
 */
#include "app/versioninfo.h"

#include "ElfFixture.h"
#include "platform/os/OSError.h"
#include "platform/os/VersionBlockWriter.h"
#include "platform/os/VersionResource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace
{

using Strings = std::vector<std::pair<std::u16string, std::u16string>>;

// A table with every field the reader fills except PrivateBuild and SpecialBuild. Comments is
// empty so that tests can see an empty value clear a field.
const Strings programLike = {
    { u"CompanyName", u"Quelbar" },
    { u"FileDescription", u"Desc" },
    { u"FileVersion", u"1.2.3.4" },
    { u"InternalName", u"skerrow" },
    { u"LegalCopyright", u"(C)" },
    { u"LegalTrademarks", u"TM" },
    { u"OriginalFilename", u"skerrow.bin" },
    { u"ProductName", u"Skerrow" },
    { u"ProductVersion", u"1.2" },
    { u"Comments", u"" },
};

class VersionInfoTest : public ::testing::Test
{
protected:
    // Each call writes a new file named by the counter (1, 2, …), so one test can make several
    // files in the same temporary folder. The section defaults to the one the reader looks in.
    QString fileWith(const std::vector<uint8_t>& block, const std::string& section = os::VersionSectionName)
    {
        QString path = dir.filePath(QString::number(++fileCount));
        EXPECT_TRUE(WriteElfWithSection(path, section, block));
        return path;
    }

    QString fileWith(const os::VersionBlockSpec& spec) { return fileWith(os::BuildVersionBlock(spec)); }

    QTemporaryDir dir;
    int fileCount = 0;
};

TEST_F(VersionInfoTest, ReadsEveryFieldOfTheFirstTranslation)
{
    os::VersionBlockSpec spec;
    spec.Fixed = os::FixedInfoFromVersion("1.2.3.4");
    // The table key joins the translation's language and code page as four hex digits each: {
    // 0x0409, 0x04E4 } gives "040904E4".
    spec.Tables.push_back({ u"040904E4", programLike });
    spec.Translations = { { 0x0409, 0x04E4 } };

    TEXEVersionData data;
    ReadExeVersionData(fileWith(spec), data);
    EXPECT_EQ(data.CompanyName, "Quelbar");
    EXPECT_EQ(data.FileDescription, "Desc");
    EXPECT_EQ(data.FileVersion, "1.2.3.4");
    EXPECT_EQ(data.InternalName, "skerrow");
    EXPECT_EQ(data.LegalCopyright, "(C)");
    EXPECT_EQ(data.LegalTrademarks, "TM");
    EXPECT_EQ(data.OriginalFileName, "skerrow.bin"); // key spelled "OriginalFilename"
    EXPECT_EQ(data.ProductName, "Skerrow");
    EXPECT_EQ(data.ProductVersion, "1.2");
    EXPECT_TRUE(data.Comments.isEmpty());
    EXPECT_TRUE(data.PrivateBuild.isEmpty());
    EXPECT_TRUE(data.SpecialBuild.isEmpty());
}

TEST_F(VersionInfoTest, MissingKeysKeepTheirFieldsAndEmptyValuesClearThem)
{
    os::VersionBlockSpec spec;
    // The lowercase table key "040904b0" still matches 0x04B0, and "companyname" still fills
    // CompanyName, so keys match without regard to case.
    spec.Tables.push_back(
        { u"040904b0", { { u"ProductName", u"P" }, { u"Comments", u"" }, { u"companyname", u"Q" } } });
    spec.Translations = { { 0x0409, 0x04B0 } };

    TEXEVersionData data;
    // Only keys present in the table touch a field. PrivateBuild and SpecialBuild keep what the
    // caller put there, while the empty Comments value replaces "replaced".
    data.PrivateBuild = "kept";
    data.SpecialBuild = "kept too";
    data.Comments = "replaced";
    ReadExeVersionData(fileWith(spec), data);
    EXPECT_EQ(data.ProductName, "P");
    EXPECT_EQ(data.CompanyName, "Q");
    EXPECT_EQ(data.Comments, "");
    EXPECT_EQ(data.PrivateBuild, "kept");
    EXPECT_EQ(data.SpecialBuild, "kept too");
}

TEST_F(VersionInfoTest, OnlyTheFirstTranslationCounts)
{
    os::VersionBlockSpec spec;
    spec.Tables.push_back({ u"04070000", programLike });
    spec.Tables.push_back({ u"041D04E4", { { u"ProductName", u"Swedish" } } });
    // The translation list, not the table order, picks the table. Swedish comes first here, so
    // table 041D04E4 is read although 04070000 is stored first.
    spec.Translations = { { 0x041D, 0x04E4 }, { 0x0407, 0x0000 } };

    TEXEVersionData data;
    ReadExeVersionData(fileWith(spec), data);
    EXPECT_EQ(data.ProductName, "Swedish");
    EXPECT_TRUE(data.CompanyName.isEmpty()) << "read from the second translation's table";
}

TEST_F(VersionInfoTest, FailuresRaiseTheSystemErrorBeforeAnyFieldIsSet)
{
    os::VersionBlockSpec noTranslation;
    noTranslation.Tables.push_back({ u"040904B0", programLike });

    // The block has no StringFileInfo, and its only Translation value is 2 bytes, too short for a
    // language and code page pair. The case list expects ENODATA for it.
    os::VersionNode shortTable;
    shortTable.Key = u"VS_VERSION_INFO";
    shortTable.Type = 0;
    os::VersionNode var;
    var.Key = u"Translation";
    var.Type = 0;
    var.Value = { 0x09, 0x04 };
    var.ValueLength = 2;
    os::VersionNode vfi;
    vfi.Key = u"VarFileInfo";
    vfi.Children.push_back(var);
    shortTable.Children.push_back(vfi);

    QFile text(dir.filePath("text"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no program here");
    text.close();

    // ENOENT for a missing file and ENOEXEC for a file that is not ELF. ENODATA is expected when
    // the section is absent or the block yields no usable translation.
    const struct {
        QString file;
        int code;
    } cases[] = {
        { dir.filePath("absent"), ENOENT },
        { text.fileName(), ENOEXEC },
        { fileWith({ 1, 2, 3, 4 }, ".other_section"), ENODATA },
        { fileWith(noTranslation), ENODATA },
        { fileWith(os::SerializeVersionNode(shortTable)), ENODATA },
    };
    for (const auto& c : cases) {
        TEXEVersionData data;
        data.CompanyName = "untouched";
        try {
            ReadExeVersionData(c.file, data);
            ADD_FAILURE() << "no error for " << c.file.toStdString();
        } catch (const os::EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.file.toStdString();
            // The error text must also carry the number as "Code: N", not only ErrorCode().
            EXPECT_NE(std::string(e.what()).find("Code: " + std::to_string(c.code)), std::string::npos) << e.what();
        }
        EXPECT_EQ(data.CompanyName, "untouched");
        // GetFileVersion reports each of these failures as 0xFFFFFFFF instead of throwing.
        EXPECT_EQ(GetFileVersion(c.file), 0xFFFFFFFFu);
    }
}

TEST_F(VersionInfoTest, FileVersionComesFromTheFixedPart)
{
    os::VersionBlockSpec spec;
    spec.Fixed = os::FixedInfoFromVersion("3.14.15.9");
    spec.Translations = { { 0x0409, 0x04B0 } };
    EXPECT_EQ(GetFileVersion(fileWith(spec)), (3u << 16) | 14u);

    // Without the fixed part the result is 0xFFFFFFFF, even though the block still has a
    // translation.
    spec.Fixed.reset();
    EXPECT_EQ(GetFileVersion(fileWith(spec)), 0xFFFFFFFFu);
}

// A buffer with no room after its last byte, so the address sanitizer sees any read past it.
std::vector<uint8_t> exactCopy(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy;
    copy.reserve(bytes.size());
    copy.assign(bytes.begin(), bytes.end());
    copy.shrink_to_fit();
    return copy;
}

// Inputs that once read past the block; kept as they were found.
TEST_F(VersionInfoTest, TextStoredAsBinaryStaysInsideTheBlock)
{
    os::VersionNode company;
    company.Key = u"CompanyName";
    company.Type = 0; // length in bytes, so read as characters it would be twice too long
    // The value is UTF-16 "Qu" followed by a terminator, 6 bytes in all. Read as 6 characters it
    // would cover 12 bytes and run past the end of the block.
    company.Value = { 'Q', 0, 'u', 0, 0, 0 };
    company.ValueLength = 6;
    os::VersionNode table;
    table.Key = u"040904B0";
    table.Children.push_back(company);
    os::VersionNode sfi;
    sfi.Key = u"StringFileInfo";
    sfi.Children.push_back(table);
    os::VersionNode var;
    var.Key = u"Translation";
    var.Type = 0;
    // The pair stored little-endian gives 0x0409, 0x04B0, which matches the table key "040904B0".
    var.Value = { 0x09, 0x04, 0xB0, 0x04 };
    var.ValueLength = 4;
    os::VersionNode vfi;
    vfi.Key = u"VarFileInfo";
    vfi.Children.push_back(var);
    os::VersionNode root;
    root.Key = u"VS_VERSION_INFO";
    root.Type = 0;
    // VarFileInfo comes before StringFileInfo, so the string is found whatever the order of the
    // two nodes.
    root.Children = { vfi, sfi };
    const auto block = exactCopy(os::SerializeVersionNode(root));

    TEXEVersionData data;
    // This entry point parses a bare block from a pointer and length, with no ELF file around it.
    ReadVersionBlockStrings(block.data(), uint32_t(block.size()), data);
    EXPECT_EQ(data.CompanyName, "Qu");

    QDir found(SKERROW_TEST_DATA_DIR);
    // An EOSError counts as a pass. A file fails only if parsing it crashes or reads outside its
    // buffer.
    for (const QString& name : found.entryList({ "*.bin" })) {
        QFile f(found.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray all = f.readAll();
        const auto bytes = exactCopy(std::vector<uint8_t>(all.begin(), all.end()));
        TEXEVersionData any;
        try {
            ReadVersionBlockStrings(bytes.data(), uint32_t(bytes.size()), any);
        } catch (const os::EOSError&) {
        }
    }
    // This fails if no data files were found, which would otherwise let the loop above pass
    // without running.
    EXPECT_FALSE(found.entryList({ "*.bin" }).isEmpty());
}

// The build puts the program's block into this test too.
TEST_F(VersionInfoTest, ReadsItsOwnBlockAlsoWhenStripped)
{
    // /proc/self/exe is this test program, into which the build puts the version block.
    QStringList files = { "/proc/self/exe" };
    const QString strip = QStandardPaths::findExecutable("strip");
    if (!strip.isEmpty()) {
        const QString copy = dir.filePath("stripped");
        ASSERT_TRUE(QFile::copy("/proc/self/exe", copy));
        ASSERT_EQ(QProcess::execute(strip, { "--strip-all", copy }), 0);
        files << copy;
    }
    // The expected GetFileVersion is built from the first two parts of the project version, packed
    // the same way as in FileVersionComesFromTheFixedPart.
    const QStringList v = QString(SKERROW_TEST_PROJECT_VERSION).split('.');
    for (const QString& file : files) {
        TEXEVersionData data;
        ReadExeVersionData(file, data);
        EXPECT_EQ(data.CompanyName, "Quelbar") << file.toStdString();
        EXPECT_EQ(data.ProductName, "Skerrow");
        EXPECT_EQ(data.InternalName, "skerrow");
        EXPECT_EQ(data.OriginalFileName, "skerrow");
        EXPECT_TRUE(data.FileVersion.startsWith(SKERROW_TEST_PROJECT_VERSION)) << data.FileVersion.toStdString();
        EXPECT_FALSE(data.FileDescription.isEmpty());
        EXPECT_FALSE(data.LegalCopyright.isEmpty());
        EXPECT_TRUE(data.PrivateBuild.isEmpty());
        EXPECT_TRUE(data.SpecialBuild.isEmpty());
        EXPECT_EQ(GetFileVersion(file), (v[0].toUInt() << 16) | v[1].toUInt());
    }
    // The skip comes after the checks, so the results for the unstripped program are still
    // recorded.
    if (strip.isEmpty())
        GTEST_SKIP() << "no strip program to check the stripped file";
}

} // namespace
