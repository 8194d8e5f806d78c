#include "platform/ui/Shell.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(ShellTest, OnlyWebAddressesReachTheDesktop)
{
    std::vector<ui::ShellRequest> handed;
    ui::SetShellHook([&](const ui::ShellRequest& r) {
        handed.push_back(r);
        return true;
    });
    struct Case {
        const char* Address;
        bool HandedOver;
    };
    const Case cases[] = {
        { "http://www.quelbar.example/help/skerrow/", true },
        { "HTTPS://www.quelbar.example/", true },
        { "http://127.0.0.1:8080/help/a-b/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:someone@quelbar.example", false },
        { "ftp://www.quelbar.example/", false },
        { "http://", false },
        { "/usr/bin/xterm", false },
        { "", false },
    };
    for (const Case& c : cases) {
        handed.clear();
        EXPECT_EQ(ui::OpenWebPage(QString::fromUtf8(c.Address)), c.HandedOver) << c.Address;
        ASSERT_EQ(handed.size(), c.HandedOver ? 1u : 0u) << c.Address;
        if (c.HandedOver) {
            EXPECT_EQ(handed[0].Kind, ui::ShellKind::OpenWebPage);
        }
    }

    // A program gets exactly its arguments, none of them read by a shell.
    handed.clear();
    EXPECT_TRUE(ui::StartProgram("/opt/skerrow/skerrow", { "a b", "$(x)" }));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Kind, ui::ShellKind::StartProgram);
    EXPECT_EQ(handed[0].Target.toStdString(), "/opt/skerrow/skerrow");
    EXPECT_EQ(handed[0].Arguments, (QStringList { "a b", "$(x)" }));

    // A document goes by its absolute path, never read as an address or a command line.
    handed.clear();
    EXPECT_TRUE(ui::OpenDocument("/opt/skerrow/license.txt"));
    EXPECT_FALSE(ui::OpenDocument("license.txt"));
    EXPECT_FALSE(ui::OpenDocument(""));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Kind, ui::ShellKind::OpenDocument);
    EXPECT_EQ(handed[0].Target.toStdString(), "/opt/skerrow/license.txt");
    ui::SetShellHook(nullptr);
}

} // namespace
