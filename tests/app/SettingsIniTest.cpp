/*
 * Tests TSettingsIni against real files in a temporary folder, through both reading and writing.
 * On write it expects a UTF-8 BOM, CRLF lines, keys kept in the order first written and an empty
 * line after each section. On read it expects trimmed text, names matched without regard to case,
 * the first of duplicate keys winning, any of CRLF, LF or CR ending a line, and bad UTF-8 bytes
 * replaced. The remaining tests cover failure paths: a missing folder, a capped file size, special
 * files in the file's place, and detached instances that never touch the disk.
 */
#include "app/SettingsIni.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class SettingsIniTest : public ::testing::Test
{
protected:
    // Dir is a fresh temporary folder for each test, since gtest builds a new fixture object per
    // test, so no test sees another's file.
    QString Path() const { return Dir.path() + "/settings.ini"; }
    QTemporaryDir Dir;
};

TEST_F(SettingsIniTest, WritesBomCrLfKeysInFirstWrittenOrderAndEmptyLineAfterSection)
{
    TSettingsIni ini(Path());
    ini.WriteString("Settings", "SaveImageDirectory", "/home/u/Desktop/Detections");
    ini.WriteString("Settings", "PlaySoundFile", "/opt/skerrow/alarm.mp3");
    ini.WriteSwitch("Settings", "SaveImage", true);
    // The same section and key in lower case replace the first value, yet the output keeps the
    // original spelling and position; the non-ASCII value is written as UTF-8 (C3 A4 C3 B6).
    ini.WriteString("settings", "saveimagedirectory", QString::fromUtf8("/tmp/Bilder äö"));
    ini.UpdateFile();

    const QByteArray expected = "\xEF\xBB\xBF[Settings]\r\n"
                                "SaveImageDirectory=/tmp/Bilder \xC3\xA4\xC3\xB6\r\n"
                                "PlaySoundFile=/opt/skerrow/alarm.mp3\r\n"
                                "SaveImage=ON\r\n"
                                "\r\n";
    EXPECT_EQ(testenv::TFolders::Read(Path()), expected);
    // Nothing is left beside the file by the atomic replace.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList { "settings.ini" });
}

TEST_F(SettingsIniTest, ReadsTrimmedLinesAndNamesWithoutRegardToCase)
{
    // The file mixes a lone LF after a padded header, a comment, spaces around name and value, a
    // duplicate key in other case and a second section reusing a key name.
    testenv::TFolders::Write(Path(),
        "\xEF\xBB\xBF  [SETTINGS]  \n"
        "; a comment\r\n"
        "   lastcamera = Cam One \r\n"
        "PlaySound=ON\r\n"
        "PLAYSOUND=OFF\r\n"
        "[Other]\r\n"
        "LastCamera=elsewhere\r\n");
    const TSettingsIni ini(Path());
    EXPECT_EQ(ini.ReadString("Settings", "LastCamera", "x"), "Cam One");
    // PlaySound=ON precedes PLAYSOUND=OFF, so the earlier ON is the value read.
    EXPECT_TRUE(ini.ReadSwitch("settings", "playsound")) << "the first of two equal keys counts";
    EXPECT_EQ(ini.ReadString("Settings", "Missing", "fallback"), "fallback");
    // Keys are looked up within their own section, so Other's LastCamera is separate from the one
    // in Settings.
    EXPECT_EQ(ini.ReadString("Other", "LastCamera", ""), "elsewhere");
}

TEST_F(SettingsIniTest, KeepsUnknownKeysAndSectionsWhenWritingBack)
{
    testenv::TFolders::Write(Path(), "[Settings]\r\nFuture=1\r\n\r\n[Other]\r\nA=b\r\n");
    TSettingsIni ini(Path());
    ini.WriteString("Settings", "LastCamera", "Cam");
    ini.UpdateFile();
    // Future stays first, LastCamera is appended at the end of its section, and [Other] gains the
    // trailing empty line it lacked.
    EXPECT_EQ(testenv::TFolders::Read(Path()),
        QByteArray("\xEF\xBB\xBF[Settings]\r\nFuture=1\r\nLastCamera=Cam\r\n\r\n[Other]\r\nA=b\r\n\r\n"));
}

TEST_F(SettingsIniTest, OnlyExactlyOnIsOn)
{
    // After trimming, only the exact upper-case text ON counts; other casing, "1" and an empty
    // value all read as off.
    const std::vector<std::pair<QByteArray, bool>> cases = { { "ON", true }, { "  ON  ", true }, { "on", false },
        { "On", false }, { "OFF", false }, { "1", false }, { "", false } };
    for (const auto& [value, on] : cases) {
        testenv::TFolders::Write(Path(), "[Settings]\r\nSaveImage=" + value + "\r\n");
        EXPECT_EQ(TSettingsIni(Path()).ReadSwitch("Settings", "SaveImage"), on) << value.constData();
    }
}

// A file that is not valid UTF-8 is read all the same: each bad byte becomes a
// replacement character and every other value is kept.
TEST_F(SettingsIniTest, MissingFileIsEmptyAndBadBytesAreReplaced)
{
    // No file exists at this point, so the default comes back.
    EXPECT_EQ(TSettingsIni(Path()).ReadString("Settings", "SaveImage", "none"), "none");

    testenv::TFolders::Write(Path(),
        "\xEF\xBB\xBF[Settings]\r\nSaveImageDirectory=C:\\Bilder\xE4\r\nPlaySound=ON\r\nPlaySoundFile=/a/"
        "\xC3\xA4.mp3\r\n");
    const TSettingsIni ini(Path());
    // The lone byte E4 is not valid UTF-8 and becomes U+FFFD, while the valid pair C3 A4 on a
    // later line still decodes to ä.
    EXPECT_EQ(ini.ReadString("Settings", "SaveImageDirectory", ""), u"C:\\Bilder\uFFFD");
    EXPECT_TRUE(ini.ReadSwitch("Settings", "PlaySound"));
    EXPECT_EQ(ini.ReadString("Settings", "PlaySoundFile", ""), u"/a/\u00E4.mp3");
}

TEST_F(SettingsIniTest, UpdateFileIntoMissingFolderRaisesWithTheFileName)
{
    TSettingsIni ini(Dir.path() + "/gone/settings.ini");
    ini.WriteString("Settings", "PlaySound", "ON");
    try {
        ini.UpdateFile();
        FAIL() << "no error raised";
    } catch (const ESettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("gone/settings.ini"), std::string::npos) << e.what();
    }
}

// The kernel stops the file at RLIMIT_FSIZE as a full disk would; the old file must stay.
TEST_F(SettingsIniTest, AFullDiskKeepsTheFileAsItWas)
{
    const QByteArray old = "\xEF\xBB\xBF[Settings]\r\nPlaySound=ON\r\n\r\n";
    testenv::TFolders::Write(Path(), old);
    TSettingsIni ini(Path());
    // A 20000-character value makes the serialized file far larger than the 8192-byte limit set
    // next, so the write must fail partway through.
    ini.WriteString("Settings", "SaveImageDirectory", QString(20000, 'd'));
    auto limit = std::make_unique<testenv::TFileSizeLimit>(8192);
    ASSERT_TRUE(limit->Active());
    bool raised = false;
    try {
        ini.UpdateFile();
    } catch (const ESettingsError& e) {
        raised = std::string(e.what()).find("settings.ini") != std::string::npos;
    }
    // The limit is lifted before the checks so nothing else written by this process is capped.
    limit.reset();
    EXPECT_TRUE(raised);
    EXPECT_EQ(testenv::TFolders::Read(Path()), old);
    // Hidden entries are listed too, so a leftover temporary file with a dotted name would also
    // fail the check.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "settings.ini" });
}

TEST_F(SettingsIniTest, LinesEndAtCrLfLfOrCr)
{
    // CR-only, LF-only and CRLF endings are mixed, a lone CR forms an empty line, and a trailing
    // CR ends the last line.
    testenv::TFolders::Write(
        Path(), "\xEF\xBB\xBF[Settings]\rSaveImage=ON\rPlaySound=ON\nLastCamera=Cam\r\n\rPlaySoundFile=a.mp3\r");
    const TSettingsIni ini(Path());
    EXPECT_TRUE(ini.ReadSwitch("Settings", "SaveImage"));
    EXPECT_TRUE(ini.ReadSwitch("Settings", "PlaySound"));
    EXPECT_EQ(ini.ReadString("Settings", "LastCamera", ""), "Cam");
    EXPECT_EQ(ini.ReadString("Settings", "PlaySoundFile", ""), "a.mp3");
}

// Fifty thousand keys, and as many again in other letter case: every lookup finds the
// first, and writing back keeps them all in order.
TEST_F(SettingsIniTest, ManyKeysLoadWholeAndInOrder)
{
    const int count = 50000;
    QByteArray file = "\xEF\xBB\xBF[Settings]\r\n";
    for (int i = 0; i < count; ++i)
        file += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    for (int i = 0; i < count; ++i)
        file += "KEY" + QByteArray::number(i) + "=later\r\n";
    testenv::TFolders::Write(Path(), file);
    TSettingsIni ini(Path());
    for (const int i : { 0, 1, count / 2, count - 1 })
        EXPECT_EQ(ini.ReadString("settings", "key" + QString::number(i), "absent"), QString::number(i));
    ini.WriteString("SETTINGS", "Key7", "seven");
    // The count of CRLFs must come to count + 2: the header, the 50000 Key lines and the empty
    // line after the section. None of the 50000 differently cased duplicates is written back.
    const QByteArray back = ini.Serialize();
    EXPECT_EQ(back.count("\r\n"), count + 2);
    EXPECT_TRUE(back.contains("\r\nKey6=6\r\nKey7=seven\r\nKey8=8\r\n"));
}

// What is not a regular file raises ESettingsNotAFile, never blocking on a FIFO; a
// regular file that cannot be read raises ESettingsError of another kind.
TEST_F(SettingsIniTest, SpecialFilesAreToldFromUnreadableOnes)
{
    // The constructor alone reads the file, so the kind of exception it throws is what classifies
    // the path.
    const auto kind = [&] {
        try {
            TSettingsIni ini(Path());
        } catch (const ESettingsNotAFile&) {
            return "special";
        } catch (const ESettingsError&) {
            return "unreadable";
        }
        return "read";
    };
    // A FIFO with no writer would make a blocking open hang; it must be reported as special
    // instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
    EXPECT_STREQ(kind(), "special") << "a FIFO";
    ::chmod(QFile::encodeName(Path()).constData(), 0);
    EXPECT_STREQ(kind(), "special") << "a FIFO that cannot be opened";
    QFile::remove(Path());
    for (const char* device : { "/dev/zero", "/dev/null" }) {
        // Symbolic links to character devices are judged by what they point to: one endless, one
        // empty.
        ASSERT_TRUE(QFile::link(device, Path()));
        EXPECT_STREQ(kind(), "special") << device;
        QFile::remove(Path());
    }
    QDir(Dir.path()).mkdir("settings.ini");
    EXPECT_STREQ(kind(), "special") << "a folder";
    QDir(Dir.path()).rmdir("settings.ini");

    testenv::TFolders::Write(Path(), "[Settings]\r\n");
    // The file grows to 16777217 bytes, one byte over 16 MiB; a regular file that large must be
    // unreadable, not special.
    ASSERT_EQ(::truncate(QFile::encodeName(Path()).constData(), 16 * 1024 * 1024 + 1), 0);
    EXPECT_STREQ(kind(), "unreadable") << "over the bound";
}

// Settings that are never stored: every write stays in memory and nothing touches the file.
TEST_F(SettingsIniTest, DetachedSettingsNeverWrite)
{
    // With a FIFO at the path, any real read or write would block or fail, which would show up
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
    const auto ini = TSettingsIni::CreateDetached(Path());
    ini->WriteString("Settings", "LastCamera", "Cam");
    EXPECT_NO_THROW(ini->UpdateFile());
    EXPECT_EQ(ini->ReadString("Settings", "LastCamera", ""), "Cam");
    struct stat st {
    };
    // lstat checks the entry itself, which must still be the FIFO and not a replacement file.
    EXPECT_TRUE(::lstat(QFile::encodeName(Path()).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { "settings.ini" });
}

} // namespace
