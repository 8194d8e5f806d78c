#include "app/SettingsIni.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class SettingsIniTest : public ::testing::Test
{
protected:
    QString Path() const { return Dir.path() + "/settings.ini"; }
    QTemporaryDir Dir;
};

TEST_F(SettingsIniTest, WritesBomCrLfKeysInFirstWrittenOrderAndEmptyLineAfterSection)
{
    TSettingsIni ini(Path());
    ini.WriteString("Settings", "SaveImageDirectory", "/home/u/Desktop/Detections");
    ini.WriteString("Settings", "PlaySoundFile", "/opt/skerrow/alarm.mp3");
    ini.WriteSwitch("Settings", "SaveImage", true);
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
    EXPECT_TRUE(ini.ReadSwitch("settings", "playsound")) << "the first of two equal keys counts";
    EXPECT_EQ(ini.ReadString("Settings", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.ReadString("Other", "LastCamera", ""), "elsewhere");
}

TEST_F(SettingsIniTest, KeepsUnknownKeysAndSectionsWhenWritingBack)
{
    testenv::TFolders::Write(Path(), "[Settings]\r\nFuture=1\r\n\r\n[Other]\r\nA=b\r\n");
    TSettingsIni ini(Path());
    ini.WriteString("Settings", "LastCamera", "Cam");
    ini.UpdateFile();
    EXPECT_EQ(testenv::TFolders::Read(Path()),
        QByteArray("\xEF\xBB\xBF[Settings]\r\nFuture=1\r\nLastCamera=Cam\r\n\r\n[Other]\r\nA=b\r\n\r\n"));
}

TEST_F(SettingsIniTest, OnlyExactlyOnIsOn)
{
    const std::vector<std::pair<QByteArray, bool>> cases = { { "ON", true }, { "  ON  ", true }, { "on", false },
        { "On", false }, { "OFF", false }, { "1", false }, { "", false } };
    for (const auto& [value, on] : cases) {
        testenv::TFolders::Write(Path(), "[Settings]\r\nSaveImage=" + value + "\r\n");
        EXPECT_EQ(TSettingsIni(Path()).ReadSwitch("Settings", "SaveImage"), on) << value.constData();
    }
}

TEST_F(SettingsIniTest, MissingFileIsEmptyAndBadFilesRaise)
{
    EXPECT_EQ(TSettingsIni(Path()).ReadString("Settings", "SaveImage", "none"), "none");

    testenv::TFolders::Write(Path(), "[Settings]\r\nSaveImageDirectory=C:\\Bilder\xE4\r\n");
    EXPECT_THROW(TSettingsIni { Path() }, ESettingsError) << "Latin-1 bytes are not UTF-8";

    QFile::remove(Path());
    QDir(Dir.path()).mkdir("settings.ini");
    EXPECT_THROW(TSettingsIni { Path() }, ESettingsError) << "a folder cannot be read as a file";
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
    ini.WriteString("Settings", "SaveImageDirectory", QString(20000, 'd'));
    auto limit = std::make_unique<testenv::TFileSizeLimit>(8192);
    ASSERT_TRUE(limit->Active());
    bool raised = false;
    try {
        ini.UpdateFile();
    } catch (const ESettingsError& e) {
        raised = std::string(e.what()).find("settings.ini") != std::string::npos;
    }
    limit.reset();
    EXPECT_TRUE(raised);
    EXPECT_EQ(testenv::TFolders::Read(Path()), old);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "settings.ini" });
}

TEST_F(SettingsIniTest, LinesEndAtCrLfLfOrCr)
{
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
    const QByteArray back = ini.Serialize();
    EXPECT_EQ(back.count("\r\n"), count + 2);
    EXPECT_TRUE(back.contains("\r\nKey6=6\r\nKey7=seven\r\nKey8=8\r\n"));
}

TEST_F(SettingsIniTest, SpecialAndHugeFilesCannotBeRead)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
    EXPECT_THROW(TSettingsIni { Path() }, ESettingsError) << "a FIFO is not read, nor waited for";
    QFile::remove(Path());
    ASSERT_TRUE(QFile::link("/dev/zero", Path()));
    EXPECT_THROW(TSettingsIni { Path() }, ESettingsError);
    QFile::remove(Path());
    testenv::TFolders::Write(Path(), "[Settings]\r\n");
    ASSERT_EQ(::truncate(QFile::encodeName(Path()).constData(), 16 * 1024 * 1024 + 1), 0);
    EXPECT_THROW(TSettingsIni { Path() }, ESettingsError);
}

} // namespace
