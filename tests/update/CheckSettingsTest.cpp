/*
 * Tests the update store's helpers and its file. Md5Hex hashes text with every code unit of 128 or
 * above read as '?'. ScrambleToHex and UnscrambleFromHex turn text into uppercase hex under a
 * 16-bit key and back. TCheckSettings reads and writes quoted INI values in a per-key file under
 * XDG_CONFIG_HOME/QB/ServiceModules. The Store fixture points XDG_CONFIG_HOME at a fresh temporary
 * folder before each test and clears the global CheckSettings pointer afterwards, so the menu
 * writers reach only a store the test assigns. A store must be opened first; one that fails to
 * open returns defaults and keeps no writes.
 */
#include "update/CheckSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

namespace
{

// Checks Md5Hex against fixed uppercase digests, and that any code unit of 128 or above hashes the
// same as '?', whatever its value.
TEST(Md5Hex, KnownDigestsAndSevenBitBytes)
{
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        { "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest", "F96B697D7CB7938D525A2F31AAF161D0" },
        // Every code unit of 128 or above is hashed as "?".
        { QString::fromUtf8("Caf\u00e9"), "42E89FB57D5CD00BBEEA4B0DA53892D0" },
    };
    // Streaming c.text names the failing input in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.text).toStdString(), c.digest) << c.text.toStdString();
    // 'é' is one UTF-16 code unit, so it becomes a single '?'.
    EXPECT_EQ(Md5Hex(QString::fromUtf8("Caf\u00e9")), Md5Hex("Caf?"));
    EXPECT_EQ(
        Md5Hex(QString::fromUtf8("Quelbar - Gr\u00fc\u00dfe")), Md5Hex(QString::fromUtf8("Quelbar - Gr\u4e2d\u20ace")));
    // A character outside the basic plane is two code units, so two "?".
    EXPECT_EQ(Md5Hex(QString::fromUtf8("x\U0001F600")), Md5Hex("x??"));
}

// Round-trips empty text, a link, mixed non-ASCII text and 300 letters, each under the download
// key and under the two extreme 16-bit keys.
TEST(Scrambler, RoundTripsAnyText)
{
    const QString texts[] = {
        "",
        "https://www.quelbar.example/download/skerrow-2.1.exe?lang=de&x=1",
        QString::fromUtf8("Gr\u00fc\u00dfe \u20ac \U0001F600"),
        QString(300, QChar('a')),
    };
    for (const QString& t : texts) {
        for (const uint16_t key : { DownloadUrlKey, uint16_t(0), uint16_t(0xFFFF) }) {
            const QString hex = ScrambleToHex(t, key);
            // Scrambling works on UTF-8 bytes, two hex digits per byte: 'Grüße' is 7 bytes in
            // UTF-8, so it gives 14 characters.
            EXPECT_EQ(hex.size(), 2 * t.toUtf8().size());
            // Output is uppercase, and the next checks show the reader takes lowercase too.
            EXPECT_EQ(hex, hex.toUpper());
            EXPECT_EQ(UnscrambleFromHex(hex, key), t) << t.toStdString();
            EXPECT_EQ(UnscrambleFromHex(hex.toLower(), key), t) << t.toStdString();
        }
    }
    // The key runs on from the scrambled bytes, so equal letters do not scramble alike.
    const QString hex = ScrambleToHex("aaaa", DownloadUrlKey);
    EXPECT_NE(hex.mid(0, 2), hex.mid(2, 2));
    // Stored links from earlier runs must stay readable: the constants never change.
    EXPECT_EQ(ScrambleToHex("abc", DownloadUrlKey), "0C74E9");
}

// A lone trailing character after whole pairs is dropped, even one that is not a hex digit. A bad
// digit inside a pair, a '0x' prefix or a non-ASCII character yields empty text.
TEST(Scrambler, MalformedTextGivesEmptyOrIgnoresTheOddCharacter)
{
    // 'link' is four bytes, so hex is eight digits; left(2) + pair + mid(4) replaces the second
    // pair.
    const QString hex = ScrambleToHex("link", DownloadUrlKey);
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        { hex + "7", "link" },
        { hex + "Z", "link" },
        { hex.left(2) + "G1" + hex.mid(4), "" },
        { hex.left(2) + " 1" + hex.mid(4), "" },
        { "0x" + hex, "" },
        // Upper-casing beyond ASCII would read this ligature as "FF".
        { hex + QString::fromUtf8("\ufb00") + "0", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnscrambleFromHex(c.text, DownloadUrlKey), c.expected) << c.text.toStdString();
    // Bytes that are not UTF-8 become replacement characters, never a failure.
    for (int b = 0; b < 256; ++b) {
        // Each value from 0 to 255 is written as two lowercase digits (10 gives '0a'). A one-byte
        // input must decode to exactly one character, whether ASCII or a replacement.
        const QString out = UnscrambleFromHex(QString("%1").arg(b, 2, 16, QChar('0')), DownloadUrlKey);
        EXPECT_EQ(out.size(), 1) << b;
    }
}

class Store : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    }
    void TearDown() override
    {
        // Clears the global store pointer that tests set to a local object, so a later test's menu
        // writers cannot reach an object that no longer exists.
        CheckSettings = nullptr;
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString folder() const { return home.path() + "/QB/ServiceModules"; }
    QString file() const { return folder() + "/" + key + ".ini"; }
    // Writes raw bytes into the store file, creating its folder first, to set up contents no store
    // object produced.
    void writeRaw(const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readRaw() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir home;
    // The same hashed title the update check uses, so these tests share its file name.
    const QString key = Md5Hex("Quelbar - Skerrow");
};

// A missing file reads as the given defaults. The first write creates the file with owner-only
// mode 0600 and stores values quoted.
TEST_F(Store, NewUserReadsDefaultsAndFirstWriteCreatesTheFile)
{
    TCheckSettings s(key);
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 1), 1);
    EXPECT_EQ(s.ReadInteger("Settings", "HowMany", 0), 0);
    EXPECT_EQ(s.ReadString("Settings", "LastUpdateCheck", ""), "");
    s.WriteInteger("Settings", "HowMany", 12);
    s.WriteString("Settings", "InstalledVersion", "2.1");
    EXPECT_EQ(s.ReadInteger("Settings", "HowMany", 0), 12);
    EXPECT_EQ(s.ReadString("Settings", "InstalledVersion", ""), "2.1");
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Integers are stored as their decimal text.
    EXPECT_TRUE(readRaw().contains("HowMany=\"12\""));
    // Another store object on the same key sees the values: they are on disk.
    TCheckSettings again(key);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.ReadInteger("Settings", "HowMany", 0), 12);
}

// ReadInteger returns the default for anything but a plain, optionally signed decimal that fits an
// int. '1.5', '1 2', '' and '99999999999' (above 2147483647) all give the default 1.
TEST_F(Store, IntegersThatAreNotWholeNumbersReadAsTheDefault)
{
    TCheckSettings s(key);
    ASSERT_TRUE(s.Open());
    const struct {
        const char* stored;
        int read;
    } cases[] = { { "2", 2 }, { "0", 0 }, { "-3", -3 }, { "abc", 1 }, { "", 1 }, { "1.5", 1 }, { "1 2", 1 },
        { "99999999999", 1 } };
    for (const auto& c : cases) {
        s.WriteString("Settings", "ShowUpdate", c.stored);
        EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 1), c.read) << c.stored;
    }
    // Values are kept per section: HowMany under Other is not seen under Settings, and a missing
    // section reads as its default.
    s.WriteString("Other", "HowMany", "5");
    EXPECT_EQ(s.ReadInteger("Settings", "HowMany", 7), 7);
    EXPECT_EQ(s.ReadString("Missing", "HowMany", "x"), "x");
}

// Values with blanks, separators, quotes, backslashes, a leading '@', non-ASCII text, line breaks
// and control characters must read back unchanged. This holds both through the store and through
// QSettings on the same file, so the file stays valid QSettings INI.
TEST_F(Store, FileIsQSettingsIniAndValuesSurviveAsTyped)
{
    const QString values[] = { "plain", "", " blanks around ", "a,b;c=d", "\"quoted\" \\ back", "@at start",
        QString::fromUtf8("Gr\u00fc\u00dfe \u20ac"), "line\r\nbreak\ttab",
        QString("ctl") + QChar(1) + "1F" + QChar(0x1f) + "A" };
    TCheckSettings s(key);
    ASSERT_TRUE(s.Open());
    for (int i = 0; i < int(std::size(values)); ++i)
        s.WriteString("Settings", QString("V%1").arg(i), values[i]);
    QSettings qt(file(), QSettings::IniFormat);
    ASSERT_EQ(qt.status(), QSettings::NoError);
    for (int i = 0; i < int(std::size(values)); ++i) {
        EXPECT_EQ(s.ReadString("Settings", QString("V%1").arg(i), "-"), values[i]) << i;
        EXPECT_EQ(qt.value(QString("Settings/V%1").arg(i)).toString(), values[i]) << i;
    }
}

// Each stray line sits between two good lines, and both good values still read. The next write
// drops the stray line and rewrites every remaining value quoted, so Kept=yes comes back as
// Kept="yes".
TEST_F(Store, ALineThatDoesNotParseIsSkippedAndTheRestKept)
{
    const QByteArray stray[] = {
        "this line has no equals sign",
        "Broken=\"0",
        "Quoted=\"0\" trailing",
        "Escape=\"\\q\"",
        "=no name",
        "Name=\xff\xfe",
        "\xc3(",
    };
    for (const QByteArray& line : stray) {
        SCOPED_TRACE(line.constData());
        writeRaw("[Settings]\nShowUpdate=\"0\"\n" + line + "\nHowMany=\"41\"\n\n[Other]\nKept=yes\n");
        TCheckSettings s(key);
        ASSERT_TRUE(s.Open());
        EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 1), 0);
        EXPECT_EQ(s.ReadInteger("Settings", "HowMany", 0), 41);
        s.WriteInteger("Settings", "HowMany", 42);
        EXPECT_EQ(readRaw(), "[Settings]\nShowUpdate=\"0\"\nHowMany=\"42\"\n\n[Other]\nKept=\"yes\"\n");
    }
}

// QB/ServiceModules is made a regular file, so Open fails. The store then ignores writes and
// returns defaults, and neither menu writer throws.
TEST_F(Store, KeyThatCannotBeOpenedReadsDefaultsAndWritesNothing)
{
    // The folder of the key is a file.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/QB"));
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    TCheckSettings s(key);
    EXPECT_FALSE(s.Open());
    EXPECT_FALSE(s.IsOpen());
    s.WriteInteger("Settings", "ShowUpdate", 0);
    EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 1), 1);
    CheckSettings = &s;
    EXPECT_NO_THROW(DisableUpdateNotifications());
    EXPECT_NO_THROW(EnableUpdateNotifications());
    // Default 5 coming back shows the menu writers stored nothing.
    EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 5), 5);
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), "not a folder");
}

// The menu writers change only ShowUpdate on the global store and keep the other values. They
// throw std::runtime_error once the file can no longer be replaced.
TEST_F(Store, MenuWritersSetOnlyShowUpdateAndRaiseWhenTheWriteFails)
{
    EXPECT_NO_THROW(DisableUpdateNotifications()); // no store yet: nothing to do
    TCheckSettings s(key);
    ASSERT_TRUE(s.Open());
    s.WriteString("Settings", "CurrentVersion", "2.0");
    CheckSettings = &s;
    DisableUpdateNotifications();
    EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 1), 0);
    EnableUpdateNotifications();
    EXPECT_EQ(s.ReadInteger("Settings", "ShowUpdate", 0), 1);
    // ShowUpdate is appended after the value already there, written quoted as decimal text.
    EXPECT_EQ(readRaw(), "[Settings]\nCurrentVersion=\"2.0\"\nShowUpdate=\"1\"\n");

    // Something took the file's place after the key was opened: the rename cannot replace it.
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkpath(file() + "/inside"));
    EXPECT_THROW(DisableUpdateNotifications(), std::runtime_error);
    // The failed write leaves the directory and its content untouched.
    EXPECT_TRUE(QFileInfo(file() + "/inside").isDir());
}

} // namespace
