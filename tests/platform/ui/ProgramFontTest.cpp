// The program's face on real widgets: what a window's font sets and what it leaves to
// the parent it sits in.

#include "platform/ui/ProgramFont.h"

#include "tests/support/QtTestEnv.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

TEST(ProgramFont, SetsItsSizeAndLeavesTheWeightToTheParentUnlessGiven)
{
    testenv::App();
    QWidget window;
    // The parent's font is bold and italic, so each label shows which parts ProgramFont sets and
    // which it inherits.
    QFont heading(QStringLiteral("Serif"), 20);
    heading.setBold(true);
    heading.setItalic(true);
    window.setFont(heading);
    // The size in the unit not used is -1, as QFont reports it. Weight is Bold in the first two
    // cases because no weight is given and the parent's bold carries through.
    const struct {
        const char* Name;
        QFont Font;
        int Points, Pixels, Weight;
    } cases[] = {
        { "points", ui::ProgramFont(8, ui::Points), 8, -1, QFont::Bold },
        { "pixels", ui::ProgramFont(16, ui::Pixels), -1, 16, QFont::Bold },
        { "normal", ui::ProgramFont(13, ui::Pixels, false), -1, 13, QFont::Normal },
        { "bold", ui::ProgramFont(10, ui::Points, true), 10, -1, QFont::Bold },
    };
    for (const auto& c : cases) {
        // A fresh label per case, child of window, so each resolves its font against the same bold
        // italic parent.
        QLabel label(&window);
        label.setFont(c.Font);
        const QFont f = label.font();
        EXPECT_EQ(f.family(), "Tahoma") << c.Name;
        EXPECT_EQ(f.pointSize(), c.Points) << c.Name;
        EXPECT_EQ(f.pixelSize(), c.Pixels) << c.Name;
        EXPECT_EQ(f.weight(), c.Weight) << c.Name;
        EXPECT_TRUE(f.italic()) << c.Name << ": the style is the parent's";
    }
}

} // namespace
