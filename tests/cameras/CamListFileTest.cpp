/*
 * Tests the camera list file, list.txt in a given data folder. LoadCameraListFile decodes and
 * splits the file into the global CameraListLines, creating it from SampleCameraLines when it is
 * absent. SaveCameraListFile writes a list back as UTF-8 with a BOM and CRLF line ends. The global
 * outlives each test, so the fixture clears it before and after, and every test points
 * XDG_CONFIG_HOME at its own temporary folder. Every failure is a std::runtime_error and must
 * leave CameraListLines as it was.
 */
#include "cameras/CamListFile.h"
#include "cameras/SampleCamList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

class CamListFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown unsets the variable rather than restoring any earlier value.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        CameraListLines.clear();
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        CameraListLines.clear();
    }

    // The load and save functions take the folder with its trailing slash. The error text in
    // FailuresKeepThePreviousLines shows the file name appended directly after it.
    QString dataPath() const { return data.path() + "/"; }
    QString listPath() const { return data.filePath("list.txt"); }

    void writeRaw(const QByteArray& bytes)
    {
        QFile f(listPath());
        // Truncate lets shorter content fully replace what an earlier case wrote.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray readRaw() const
    {
        QFile f(listPath());
        // A file that cannot be opened reads back the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir data;
    QTemporaryDir config;
};

// A trailing line end adds no empty line, but each further break does. In "a\r\r\nb\n\rc", the CR
// before CRLF and the CR after LF each end an empty line, giving a, "", b, "", c. Invalid UTF-8
// without a BOM is decoded as Windows-1252 throughout, while after a BOM bad bytes become U+FFFD.
TEST_F(CamListFileTest, DecodesAndSplitsLikeTheProgramThatWroteIt)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        { "CR LF, last line ended", "a\r\nb\r\n", { "a", "b" } },
        { "LF, last line open", "a\nb", { "a", "b" } },
        { "CR only", "a\rb\r", { "a", "b" } },
        { "blank line kept", "a\r\n\r\nb\r\n", { "a", "", "b" } },
        { "one empty line", "\r\n", { "" } },
        { "mixed ends", "a\r\r\nb\n\rc", { "a", "", "b", "", "c" } },
        { "empty file", "", {} },
        { "BOM only", "\xEF\xBB\xBF", {} },
        { "UTF-8 with BOM",
            "\xEF\xBB\xBF"
            "caf\xC3\xA9\r\n\xE2\x82\xAC",
            { "caf\u00E9", "\u20AC" } },
        { "UTF-8 without BOM", "\xF0\x9F\x93\xB7 cam", { "\U0001F4F7 cam" } },
        { "second BOM is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", { "\uFEFFx" } },
        { "Windows-1252", "caf\xE9 \x80\x9F\x81", { "caf\u00E9 \u20AC\u0178\u0081" } },
        { "cut UTF-8 falls back", "\xC3\xA9\xC3", { "\u00C3\u00A9\u00C3" } },
        { "overlong falls back", "\xC0\xAF", { "\u00C0\u00AF" } },
        { "surrogate falls back", "\xED\xA0\x80", { "\u00ED\u00A0\u20AC" } },
        { "past U+10FFFF falls back", "\xF4\x90\x80\x80", { "\u00F4\u0090\u20AC\u20AC" } },
        { "bad UTF-8 after BOM is replaced",
            "\xEF\xBB\xBF"
            "a\xFF"
            "b",
            { "a\uFFFDb" } },
        { "UTF-16 LE",
            QByteArray("\xFF\xFE"
                       "a\0\r\0\n\0\x16\x04",
                10),
            { "a", "\u0416" } },
        { "UTF-16 BE", QByteArray("\xFE\xFF\0a\0\n\x04\x16\0", 9), { "a", "\u0416" } },
        { "NUL kept inside a line", QByteArray("a\0b", 3), { QString("a") + QChar(0) + "b" } },
    };
    for (const auto& c : cases) {
        writeRaw(c.bytes);
        LoadCameraListFile(dataPath());
        EXPECT_EQ(CameraListLines, c.lines) << c.name;
        // Loading never rewrites an existing file, whatever its encoding.
        EXPECT_EQ(readRaw(), c.bytes) << c.name << ": an existing file was changed";
    }
}

TEST_F(CamListFileTest, MissingFileGetsTheSampleLines)
{
    LoadCameraListFile(dataPath());
    const QStringList samples = SampleCameraLines();
    // A new file holds the three samples as UTF-8 with a BOM, CRLF after each line, and owner-only
    // mode 0600.
    ASSERT_EQ(samples.size(), 3);
    EXPECT_EQ(CameraListLines, samples);
    EXPECT_EQ(readRaw(), "\xEF\xBB\xBF" + samples.join("\r\n").toUtf8() + "\r\n");

    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(listPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start reads the same lines back and writes nothing.
    CameraListLines.clear();
    const QByteArray before = readRaw();
    // The file now exists, so it is read rather than recreated from the samples.
    LoadCameraListFile(dataPath());
    EXPECT_EQ(CameraListLines, samples);
    EXPECT_EQ(readRaw(), before);
}

TEST_F(CamListFileTest, FailuresKeepThePreviousLines)
{
    CameraListLines = QStringList { "previous" };

    // A folder named list.txt exists but cannot be read as a file.
    ASSERT_TRUE(QDir(data.path()).mkdir("list.txt"));
    EXPECT_THROW(LoadCameraListFile(dataPath()), std::runtime_error);
    EXPECT_EQ(CameraListLines, QStringList { "previous" });

    // The file is absent here, so the loader tries to write the samples. The error must name the
    // full path it failed to create.
    const QString missingFolder = data.filePath("absent") + "/";
    try {
        LoadCameraListFile(missingFolder);
        ADD_FAILURE() << "writing into a missing folder succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString(e.what()).indexOf(missingFolder + "list.txt"), -1) << e.what();
    }
    EXPECT_EQ(CameraListLines, QStringList { "previous" });
}

// A FIFO would block the start for ever and a link to /dev/zero would fill the memory:
// each is unreadable, as is a file beyond the bound, and the previous lines stay.
TEST_F(CamListFileTest, SpecialAndHugeFilesAreUnreadable)
{
    CameraListLines = QStringList { "previous" };
    const QByteArray path = QFile::encodeName(listPath());
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); } },
        { "link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", listPath())); } },
        { "beyond 16 MiB",
            [&] {
                writeRaw("alias=x\r\n");
                // Extends the file to 16 MiB + 1 bytes, one past the bound.
                ASSERT_EQ(::truncate(path.constData(), 16 * 1024 * 1024 + 1), 0);
            } },
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        QFile::remove(listPath());
        make();
        EXPECT_THROW(LoadCameraListFile(dataPath()), std::runtime_error);
        EXPECT_EQ(CameraListLines, QStringList { "previous" });
    }
    QFile::remove(listPath());
    // 16 MiB − 2 bytes plus CRLF is exactly 16,777,216 bytes, read as one line.
    writeRaw(QByteArray(16 * 1024 * 1024 - 2, 'a') + "\r\n");
    LoadCameraListFile(dataPath());
    EXPECT_EQ(CameraListLines.size(), 1) << "a file of exactly the bound is read";
}

TEST_F(CamListFileTest, WritingReplacesTheWholeFileOwnerOnly)
{
    writeRaw("old content that is longer than the new one\r\n");
    // Starting from 0644 shows that saving sets 0600 rather than keeping the old mode.
    ASSERT_EQ(::chmod(QFile::encodeName(listPath()).constData(), 0644), 0);

    // Every line, the empty one too, is followed by CRLF after the BOM. "é" is written in UTF-8.
    SaveCameraListFile(dataPath(), { "alias=x", "", "alias=\u00E9" });
    EXPECT_EQ(readRaw(),
        QByteArray("\xEF\xBB\xBF"
                   "alias=x\r\n\r\nalias=\xC3\xA9\r\n"));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(listPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SaveCameraListFile(dataPath(), {});
    EXPECT_EQ(readRaw(), QByteArray("\xEF\xBB\xBF"));
    // The file exists with only a BOM, so loading yields an empty list rather than the samples.
    LoadCameraListFile(dataPath());
    EXPECT_TRUE(CameraListLines.isEmpty()) << "an emptied list must not bring the samples back";

    // No temporary file is left beside the list, after success or failure.
    EXPECT_THROW(SaveCameraListFile(data.filePath("absent") + "/", { "x" }), std::runtime_error);
    // QDir::Hidden also lists dot-files, so a hidden temporary name would show up here too.
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "list.txt" });
}

} // namespace
