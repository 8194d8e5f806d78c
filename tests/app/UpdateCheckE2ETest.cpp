// The update check in the real program under Xvfb, against the maker's server on
// 127.0.0.1 over HTTPS with the test CA.

#include "tests/support/E2EHarness.h"
#include "tests/support/MakerServer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using namespace e2e;
using skerrow::test::MakerServer;
using skerrow::test::MakerTls;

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

} // namespace
