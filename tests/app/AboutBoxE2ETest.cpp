// The about box in the real program under Xvfb: opened from the Help menu, its characters
// fall around the panel while the panel itself stands still.

#include "tests/support/E2EHarness.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

using namespace e2e;
namespace fs = std::filesystem;

// A rectangle the seam's "geometry" verb wrote; empty when none came in time.
QRect Geometry(Program& p, const std::string& target, const std::string& file)
{
    p.Command("geometry " + target + " " + file);
    if (!WaitUntil([&] { return fs::exists(file); }, 10s))
        return {};
    std::istringstream in(ReadFile(file));
    int x = 0, y = 0, w = 0, h = 0;
    char comma = 0;
    in >> x >> comma >> y >> comma >> w >> comma >> h;
    return { x, y, w, h };
}

// Pixels that differ between two pictures, inside or outside a rectangle of an area.
struct Differences {
    int Inside = 0;
    int Outside = 0;
};
Differences Compare(const QImage& a, const QImage& b, const QRect& area, const QRect& panel)
{
    Differences d;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++(panel.contains(x, y) ? d.Inside : d.Outside);
    return d;
}

TEST(AboutBoxE2E, AboutOpensTheBoxWithCharactersFallingAroundThePanel)
{
    Display display;
    Folders folders;
    Program program(display, folders, "about");
    const State started = program.WaitForState([](const State& s) { return HasWindow(s, "Quelbar - Skerrow"); }, 60s);
    ASSERT_TRUE(HasWindow(started, "Quelbar - Skerrow")) << program.Log();

    program.Command("About1");
    const State open = program.WaitForState([](const State& s) { return HasWindow(s, "About Skerrow"); }, 30s);
    ASSERT_TRUE(HasWindow(open, "About Skerrow")) << program.Log();
    const QRect box = Geometry(program, "AboutBox", folders.Root + "/box.txt");
    const QRect panel = Geometry(program, "AboutBox.Panel1", folders.Root + "/panel.txt");
    ASSERT_FALSE(box.isEmpty());
    ASSERT_EQ(panel.size(), QSize(350, 291));
    ASSERT_TRUE(box.contains(panel));

    // Two pictures 200 ms apart, until the rain shows in a pair (within a generous bound
    // on a busy machine); the panel is the same in both.
    QImage before = display.Screenshot(ShotPath("about-1"));
    ASSERT_FALSE(before.isNull());
    Differences d;
    QImage after;
    for (int attempt = 0; attempt < 40 && d.Outside == 0; ++attempt) {
        std::this_thread::sleep_for(200ms);
        after = display.Screenshot(ShotPath("about-2"));
        ASSERT_FALSE(after.isNull());
        d = Compare(before, after, box & before.rect(), panel);
        if (d.Outside == 0)
            before = after;
    }
    EXPECT_GT(d.Outside, 0) << "no characters fell around the panel";
    EXPECT_EQ(d.Inside, 0) << "the panel changed";

    // The rain reaches the right edge: the box is 55 whole cells of 8 pixels and 6 more.
    ASSERT_EQ(box.size(), QSize(446, 374));
    const QRect edge(box.right() - 5, box.top(), 6, box.height());
    auto litAtTheEdge = [&](const QImage& shot) {
        for (int y = edge.top(); y <= edge.bottom(); ++y)
            for (int x = edge.left(); x <= edge.right(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0)
                    return true;
        return false;
    };
    ASSERT_TRUE(after.rect().contains(edge));
    bool lit = litAtTheEdge(after);
    for (int attempt = 0; attempt < 20 && !lit; ++attempt) {
        std::this_thread::sleep_for(200ms);
        after = display.Screenshot(ShotPath("about-edge"));
        ASSERT_FALSE(after.isNull());
        lit = litAtTheEdge(after);
    }
    EXPECT_TRUE(lit) << "the last 6 pixel columns stayed dark";

    // OK closes the box; the program goes on.
    program.Command("click AboutBox.BitBtn1");
    const State closed = program.WaitForState([](const State& s) { return !HasWindow(s, "About Skerrow"); }, 30s);
    EXPECT_FALSE(HasWindow(closed, "About Skerrow"));
    EXPECT_TRUE(program.Running());
}

// While the modal about box is open, the main window's menu beneath it is out of reach
// as it is for a user: Reset to Defaults does nothing, and the state says so. The box
// itself still takes commands.
TEST(AboutBoxE2E, TheMenuBeneathTheBoxIsRefusedAndTheBoxItselfCloses)
{
    Display display;
    Folders folders;
    Program program(display, folders, "about-modal");
    State s = program.WaitForState([](const State& st) { return HasWindow(st, "Quelbar - Skerrow"); }, 60s);
    ASSERT_TRUE(HasWindow(s, "Quelbar - Skerrow")) << program.Log();

    program.Command("About1");
    s = program.WaitForState([](const State& st) { return HasWindow(st, "About Skerrow"); }, 30s);
    ASSERT_TRUE(HasWindow(s, "About Skerrow")) << program.Log();
    program.Command("ResettoDefaults1");
    s = program.WaitForState([](const State& st) { return !Value(st, "refused").empty(); }, 30s);
    EXPECT_EQ(SplitTabs(Value(s, "refused")), std::vector<std::string> { "ResettoDefaults1" }) << program.Log();
    EXPECT_FALSE(HasWindow(s, "Confirmation"));

    program.Command("close AboutBox");
    s = program.WaitForState([](const State& st) { return !st.empty() && !HasWindow(st, "About Skerrow"); }, 30s);
    EXPECT_FALSE(HasWindow(s, "About Skerrow")) << program.Log();
    program.Command("ResettoDefaults1");
    s = program.WaitForState([](const State& st) { return HasWindow(st, "Confirmation"); }, 30s);
    EXPECT_TRUE(HasWindow(s, "Confirmation")) << "the menu is not reached again once the box is gone";
    program.Command("answer No");
    program.Command("Exit1");
    EXPECT_EQ(program.Wait(20s), 0) << program.Log();
}

} // namespace
