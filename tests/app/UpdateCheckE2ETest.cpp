// The update check in the real program under Xvfb, against the maker's server on
// 127.0.0.1 over HTTPS with the test CA.

#include "tests/support/E2EHarness.h"
#include "tests/support/MakerServer.h"
#include "tests/support/SceneServer.h"
#include "update/CheckSettings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace
{

using namespace e2e;
using skerrow::test::MakerServer;
using skerrow::test::MakerTls;
using skerrow::test::SilentPort;

QRect RectOf(const std::string& text)
{
    int x = 0, y = 0, w = 0, h = 0;
    char c1 = 0, c2 = 0, c3 = 0;
    std::istringstream in(text);
    if (!(in >> x >> c1 >> y >> c2 >> w >> c3 >> h))
        return {};
    return { x, y, w, h };
}

TEST(UpdateCheckE2E, ANewerVersionShowsTheNoticeAndSwitchedOffTheNextStartAsksNothing)
{
    Display display;
    Folders folders;
    MakerServer maker(MakerTls::Trusted);
    maker.SetReply(
        200, "<version>9.9</version>\r\n<url>https://dl.test.example/9.9</url>\r\n\r\n<result>1</result>\r\n");
    const std::vector<std::string> env { "SKERROW_MAKER_HOST=" + maker.Host(),
        "SKERROW_CA_FILE=" + MakerServer::CaFile() };

    {
        Program program(display, folders, "notice", env);
        const State shown = program.WaitForState(
            [](const State& s) { return Value(s, "updateMenu") == "1,1" && !Value(s, "notice").empty(); }, 60s);
        ASSERT_FALSE(Value(shown, "notice").empty()) << program.Log();
        EXPECT_EQ(maker.Requests().size(), 1u);
        // 5 px below the top and 5 px left of the right edge of the 1280-pixel screen.
        const QRect notice = RectOf(Value(shown, "notice"));
        EXPECT_EQ(notice, QRect(1280 - 325, 5, 320, 68));
        // Once its grow animation is over, the red cross of its close button shows in the
        // top of its right-hand strip, and no red stands in the top band outside the notice.
        const QRect strip(notice.right() - 22, notice.top(), 23, 25);
        QImage shot;
        RedPixels cross;
        WaitUntil(
            [&] {
                shot = display.Screenshot(ShotPath("update-notice"));
                cross = FindRed(shot, strip);
                return cross.Count > 20;
            },
            10s);
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(cross.Count, 20);
        EXPECT_EQ(FindRed(shot, QRect(0, 0, notice.left(), 80)).Count, 0);
        EXPECT_EQ(FindRed(shot, QRect(notice.left(), notice.bottom() + 1, notice.width(), 80)).Count, 0);
        EXPECT_EQ(FindRed(shot, QRect(notice.right() + 1, 0, 1280, 80)).Count, 0);

        // It closes by itself (its countdown takes about eleven seconds).
        const State closed = program.WaitForState([](const State& s) { return Value(s, "notice").empty(); }, 60s);
        EXPECT_TRUE(Value(closed, "notice").empty());
        EXPECT_TRUE(program.Running());

        program.Command("UpdateNotifications1");
        const State off = program.WaitForState([](const State& s) { return Value(s, "updateMenu") == "1,0"; }, 20s);
        EXPECT_EQ(Value(off, "updateMenu"), "1,0");
        program.Command("Exit1");
        EXPECT_EQ(program.Wait(20s), 0) << program.Log();
    }

    Program again(display, folders, "off", env);
    const State s = again.WaitForState([](const State& st) { return Value(st, "updateMenu") == "1,0"; }, 60s);
    EXPECT_EQ(Value(s, "updateMenu"), "1,0") << again.Log();
    EXPECT_EQ(Value(s, "notice"), "");
    EXPECT_EQ(maker.Requests().size(), 1u);
}

// Exit while the check reads a store near the size limit of a data file, its server
// taking the request and never answering: the program ends at once.
TEST(UpdateCheckE2E, ExitWhileTheCheckReadsALargeStoreEndsTheProgramPromptly)
{
    Display display;
    Folders folders;
    const std::string folder = folders.Root + "/config/QB/ServiceModules";
    const std::string name = Md5Hex("Quelbar - Skerrow").toStdString() + ".ini";
    std::filesystem::create_directories(folder);
    std::string text = "[Settings]\n";
    for (int i = 0; text.size() < 15u * 1024 * 1024; ++i)
        text += "Key" + std::to_string(i) + "=\"" + std::to_string(i) + "\"\n";
    WriteFile(folder + "/" + name, text);

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (folder + "/" + name).c_str(), IN_OPEN), 0);
    const SilentPort maker;
    Program program(display, folders, "exit",
        { "SKERROW_MAKER_HOST=127.0.0.1:" + std::to_string(maker.Port()), "SKERROW_CA_FILE=" + MakerServer::CaFile() });
    // The check opens the store about a second after the start.
    char event[sizeof(inotify_event) + 256];
    const bool opened = WaitUntil([&] { return ::read(watch, event, sizeof event) > 0; }, 30s);
    ::close(watch);
    ASSERT_TRUE(opened) << program.Log();

    program.Command("Exit1");
    const auto asked = Clock::now();
    // The check holds Exit back a second at most; the rest of Exit takes far less.
    EXPECT_EQ(program.Wait(4s), 0) << program.Log();
    EXPECT_LT(Clock::now() - asked, 4s);
}

} // namespace
