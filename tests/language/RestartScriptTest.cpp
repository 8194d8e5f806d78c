// The restart script on real files: whatever stands at its name is replaced, and a link
// there is never followed to the file it names.

#include "language/RestartScript.h"

#include "tests/support/TestFolders.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace
{

// Four kinds of entry are placed at the script's name before WriteRestartScript runs: a link to an
// existing file, a dangling link, a link to a device, and a FIFO. In each case it must return the
// script's path and leave a regular file with mode 0600 holding RestartScriptText's text. The
// profile must keep its text, nothing may appear at the dangling link's target, and the data
// folder must hold no other entry.
TEST(RestartScript, ReplacesWhateverStandsAtItsNameAndNeverWritesThroughALink)
{
    testenv::TFolders folders;
    const QString data = folders.Root.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    const QString script = data + "/start.sh";
    const QString profile = folders.Home() + "/.profile";
    const QByteArray profileText = "export PATH=$HOME/bin:$PATH\n";
    const QByteArray scriptText = RestartScriptText("/opt/skerrow/skerrow");

    struct Case {
        const char* What;
        std::function<bool()> Place;
    };
    const Case cases[] = {
        { "a link to the user's profile", [&] { return QFile::link(profile, script); } },
        { "a dangling link", [&] { return QFile::link(folders.Home() + "/none", script); } },
        { "a link to a device", [&] { return QFile::link("/dev/null", script); } },
        { "a FIFO", [&] { return ::mkfifo(QFile::encodeName(script).constData(), 0600) == 0; } },
    };
    for (const Case& c : cases) {
        // The profile is rewritten before each case, so an earlier case that wrote through a link
        // cannot hide the same fault in a later one.
        testenv::TFolders::Write(profile, profileText);
        // The previous case's script is removed because QFile::link and mkfifo both fail when the
        // name is already taken.
        QFile::remove(script);
        ASSERT_TRUE(c.Place()) << c.What;
        EXPECT_EQ(WriteRestartScript(QDir(data), "/opt/skerrow/skerrow"), script) << c.What;

        struct stat st {
        };
        // lstat, not stat, so a link still standing at the name is seen as a link and fails
        // S_ISREG instead of being followed to its target.
        ASSERT_EQ(::lstat(QFile::encodeName(script).constData(), &st), 0) << c.What;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.What;
        // 07777 keeps the setuid, setgid and sticky bits as well as the permission bits, so only
        // owner read and write may be set.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.What;
        EXPECT_EQ(testenv::TFolders::Read(script), scriptText) << c.What;
        EXPECT_EQ(testenv::TFolders::Read(profile), profileText) << c.What;
        EXPECT_FALSE(QFileInfo::exists(folders.Home() + "/none")) << c.What;
        // Hidden and system entries are listed too, so any leftover beside start.sh fails the
        // check.
        EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { "start.sh" })
            << c.What;
    }
}

} // namespace
