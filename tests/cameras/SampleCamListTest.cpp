/*
 * Tests the camera-list helpers that work on '|'-separated lines: cutting fields, taking the value
 * after '=', reading a port, turning a line into a TCamStruct, the built-in sample lines and their
 * address setting, password protection, and saving and loading the list file. XDG_CONFIG_HOME
 * decides whose protected passwords can be read, so the fixture points it at one temporary
 * directory per test. Moving it to otherConfig makes passwords protected earlier unreadable. The
 * sample-address variable and the shared global CameraListLines are cleared before and after each
 * test so no test sees another's state.
 */
#include "cameras/SampleCamList.h"
#include "cameras/CamPassword.h"

#include "platform/os/DataProtection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class SampleCamListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts as the user whose configuration lives in config; the password tests
        // depend on this to tell one user from another.
        useUser(config);
        qunsetenv("SKERROW_SAMPLE_CAMERAS");
        // CameraListLines is filled by LoadCameraListFile and kept between tests unless cleared
        // here.
        CameraListLines.clear();
    }
    void TearDown() override
    {
        // The temporary directories are deleted with the fixture, so the variables pointing at
        // them are removed too.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("SKERROW_SAMPLE_CAMERAS");
        CameraListLines.clear();
    }
    // QFile::encodeName gives the path in the local 8-bit encoding that environment variables
    // hold.
    static void useUser(const QTemporaryDir& home) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path())); }

    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir otherConfig;
};

TEST(NextField, CutsFieldsOffTheFrontUntilNoneAreLeft)
{
    // Leading blanks and the tab are skipped, and each field is trimmed and taken off together
    // with its '|', so rest becomes "url=u||". The next call leaves "|", which yields an empty
    // field and an empty rest. Further calls on empty input keep returning "".
    QString rest = " \talias = A |url=u||";
    EXPECT_EQ(NextField(rest), "alias = A");
    EXPECT_EQ(rest, "url=u||");
    EXPECT_EQ(NextField(rest), "url=u");
    EXPECT_EQ(NextField(rest), "");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(NextField(rest), "");
    EXPECT_EQ(rest, "");
}

TEST(ExtractValue, TakesTheTextAfterTheFirstEquals)
{
    // Only the first '=' splits, so an img value keeps its query's '='. A bare URL splits at its
    // query and gives "c". Characters up to space are trimmed from both ends, including NUL, 0x01
    // and 0x1F, while 0x7F and 0xA0 are kept.
    const struct {
        QString field, value;
    } cases[] = {
        { "alias=Cam", "Cam" },
        { "alias =  Cam  ", "Cam" },
        { "whole field", "whole field" },
        { "img=http://a/x?b=c", "http://a/x?b=c" },
        { "http://a/x?b=c", "c" },
        { "=", "" },
        { "", "" },
        { QString("k=\x01\x1F v\x7F "), "v\x7F" },
        { QString("k=") + QChar(0) + "v" + QChar(0xA0), QString("v") + QChar(0xA0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractValue(c.field), c.value) << c.field.toStdString();
}

TEST(PortFromValue, KeepsTheLow16BitsOfA32BitInteger)
{
    // The value is read as a signed 32-bit integer and then cut to 16 bits: 65617 = 65536 + 81
    // gives 81, -1 gives 65535 and 2147483647 gives 65535. Text that is out of range or not a
    // number gives 0, as with 2147483648 and "80a". A leading '$' reads hex, so 1F90 gives 8080.
    const struct {
        const char* value;
        uint16_t port;
    } cases[] = {
        { "8080", 8080 },
        { "", 0 },
        { "-1", 65535 },
        { "65535", 65535 },
        { "65536", 0 },
        { "65617", 81 },
        { "-65536", 0 },
        { "2147483647", 65535 },
        { "2147483648", 0 },
        { "-2147483648", 0 },
        { "80a", 0 },
        { "http", 0 },
        { "$1F90", 8080 },
        { "\xD9\xA1", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortFromValue(QString::fromUtf8(c.value)), c.port) << c.value;
}

TEST_F(SampleCamListTest, ReadsALineByPosition)
{
    const struct {
        QString line;
        TCamStruct cam;
        bool controllable;
    } cases[] = {
        { "alias=Cam|url=http://c/v|host=h|port=8080|login=u|password=p",
            { "Cam", "http://c/v", "h", 8080, "u", "p", "" }, false },
        { "alias=Only", { "Only", "", "", 0, "", "", "" }, false },
        { "no keys at all", { "no keys at all", "", "", 0, "", "", "" }, false },
        { "", {}, false },
        { "  Alias =  Spaced  | URL= x ", { "Spaced", "x", "", 0, "", "", "" }, false },
        { "a=A|u=|h=|p=-1|l=|pw=|img=http://a/1.jpg;http://b/2.jpg?s=1|c=1",
            { "A", "", "", 65535, "", "", "http://a/1.jpg;http://b/2.jpg?s=1" }, true },
        { "a=A|u=|h=|p=|l=|pw=|http://a/1.jpg?s=1| 1 ", { "A", "", "", 0, "", "", "1" }, true },
        { "a=A|u=|h=|p=|l=|pw=||01", { "A", "", "", 0, "", "", "" }, false },
        { "alias=A|B|url=u", { "A", "B", "u", 0, "", "", "" }, false },
    };
    for (const auto& c : cases) {
        // Starting with the opposite of the expected flag proves that ReadCameraLine wrote it.
        bool controllable = !c.controllable;
        const TCamStruct cam = ReadCameraLine(c.line, &controllable);
        const std::string line = c.line.toStdString();
        EXPECT_EQ(cam.Alias, c.cam.Alias) << line;
        EXPECT_EQ(cam.URL, c.cam.URL) << line;
        EXPECT_EQ(cam.Host, c.cam.Host) << line;
        EXPECT_EQ(cam.Port, c.cam.Port) << line;
        EXPECT_EQ(cam.UserName, c.cam.UserName) << line;
        EXPECT_EQ(cam.UserPassword, c.cam.UserPassword) << line;
        EXPECT_EQ(cam.VideoImagesURLs, c.cam.VideoImagesURLs) << line;
        EXPECT_EQ(controllable, c.controllable) << line;
    }
}

TEST_F(SampleCamListTest, SampleLinesCarryAllSixKeys)
{
    // Each sample line has all six keys. The third line leaves url empty and gives host and port
    // instead.
    const QStringList lines = SampleCameraLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(
        lines[0], "alias=Belgrade (WebCamXP)|url=http://198.51.100.23:8080/cam_1.cgi|host=|port=|login=|password=");
    EXPECT_EQ(lines[1],
        "alias=Buzau (Mobotix)|url=http://203.0.113.57:80/cgi-bin/faststream.jpg?stream=half&fps=15&rand=COUNTER"
        "|host=|port=|login=|password=");
    EXPECT_EQ(lines[2], "alias=Mostar (Axis PTZ)|url=|host=192.0.2.140|port=8080|login=|password=");
    const TCamStruct third = ReadCameraLine(lines[2]);
    EXPECT_EQ(third.Host, "192.0.2.140");
    EXPECT_EQ(third.Port, 8080);
    EXPECT_TRUE(third.URL.isEmpty());

    // The setting replaces each address it gives; an empty or unusable item keeps the default.
    qputenv("SKERROW_SAMPLE_CAMERAS", "cam-a.example.net;;bad|host");
    EXPECT_EQ(SampleCameraAddresses(), (QStringList { "cam-a.example.net", "203.0.113.57", "192.0.2.140" }));
    qputenv("SKERROW_SAMPLE_CAMERAS", "127.0.0.1;127.0.0.2;127.0.0.3");
    // The third item lands in the host field of the third line.
    EXPECT_EQ(ReadCameraLine(SampleCameraLines()[2]).Host, "127.0.0.3");
    // The first item replaces the host inside the first line's URL, and port 8080 stays.
    EXPECT_TRUE(SampleCameraLines()[0].contains("http://127.0.0.1:8080/"));
}

TEST_F(SampleCamListTest, PasswordsAreStoredProtected)
{
    // Empty stays empty both ways, and text that is not protected data comes back unchanged, which
    // is how a plain password in an older line still reads.
    EXPECT_EQ(ProtectPassword(""), "");
    EXPECT_EQ(UnprotectPassword(""), "");
    EXPECT_EQ(UnprotectPassword("plain old"), "plain old");

    // The password holds '|' and '=', which would end a field or split a value if stored as is,
    // plus non-ASCII characters.
    const QString password = QString::fromUtf8("p\xC3\xA4ss|w=rd \xF0\x9F\x94\x91");
    const QString stored = ProtectPassword(password);
    EXPECT_TRUE(os::IsProtectedData(stored));
    EXPECT_FALSE(stored.contains(password));
    EXPECT_EQ(UnprotectPassword(stored), password);

    // Damaged, or made by someone else: never handed on as if it were the password.
    EXPECT_EQ(UnprotectPassword(stored.left(stored.size() - 3)), "");
    useUser(otherConfig);
    EXPECT_EQ(UnprotectPassword(stored), "");
}

TEST_F(SampleCamListTest, ListWrittenByTheProgramReadsBackOnlyForItsUser)
{
    const QString a = "se|cret one", b = QString::fromUtf8("zw\xC3\xB6lf");
    // MakeCameraLine takes alias, url, host, port, login and password in that order; the fourth
    // line is written by hand with a plain password.
    SaveCameraListFile(data.path() + "/",
        { MakeCameraLine("Front", "rtsp://h/s", "", "", "admin", a), MakeCameraLine("Yard", "", "h", "81", "", b),
            MakeCameraLine("Open", "http://o/", "", "", "", ""), "alias=Old|url=|host=|port=|login=u|password=plain" });

    QFile f(data.filePath("list.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // Neither password may appear in clear anywhere in the saved bytes.
    EXPECT_FALSE(raw.contains("se|cret")) << raw.constData();
    EXPECT_FALSE(raw.contains(b.toUtf8()));

    LoadCameraListFile(data.path() + "/");
    ASSERT_EQ(CameraListLines.size(), 4);
    EXPECT_EQ(ReadCameraLine(CameraListLines[0]).UserPassword, a);
    EXPECT_EQ(ReadCameraLine(CameraListLines[0]).UserName, "admin");
    EXPECT_EQ(ReadCameraLine(CameraListLines[1]).UserPassword, b);
    EXPECT_EQ(ReadCameraLine(CameraListLines[1]).Port, 81);
    EXPECT_EQ(ReadCameraLine(CameraListLines[2]).UserPassword, "");
    // A password stored in clear is read back as it was.
    EXPECT_EQ(ReadCameraLine(CameraListLines[3]).UserPassword, "plain");
    // An empty password is written as an empty field, not as protected data.
    EXPECT_TRUE(CameraListLines[2].endsWith("|password="));

    // As another user the protected passwords read as empty. The plain one still reads.
    useUser(otherConfig);
    LoadCameraListFile(data.path() + "/");
    EXPECT_EQ(ReadCameraLine(CameraListLines[0]).UserPassword, "");
    EXPECT_EQ(ReadCameraLine(CameraListLines[1]).UserPassword, "");
    EXPECT_EQ(ReadCameraLine(CameraListLines[3]).UserPassword, "plain");
}

} // namespace
