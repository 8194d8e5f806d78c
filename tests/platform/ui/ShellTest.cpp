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
    // What reaches the desktop: the address encoded as a browser would send it; null
    // when it is refused.
    struct Case {
        const char* Address;
        const char* Handed;
    };
    const Case cases[] = {
        { "http://www.quelbar.example/help/skerrow/", "http://www.quelbar.example/help/skerrow/" },
        { "HTTPS://www.quelbar.example/", "https://www.quelbar.example/" },
        { "http://127.0.0.1:8080/help/a-b/", "http://127.0.0.1:8080/help/a-b/" },
        { "https://dl.test.example/Skerrow Setup 1.1.exe", "https://dl.test.example/Skerrow%20Setup%201.1.exe" },
        { "https://dl.test.example/a|b{c}d^e\"f<g>h", "https://dl.test.example/a%7Cb%7Bc%7Dd%5Ee%22f%3Cg%3Eh" },
        { "https://dl.test.example/100%/a%zz", "https://dl.test.example/100%25/a%25zz" },
        { "https://dl.test.example/a%20b%7C", "https://dl.test.example/a%20b%7C" },
        { "https://dl.test.example/get?v=1 1&n=a|b%", "https://dl.test.example/get?v=1%201&n=a%7Cb%25" },
        { "https://dl.test.example/ä#top part", "https://dl.test.example/%C3%A4#top%20part" },
        // A backslash before the query is a slash to a browser, so it ends the host too.
        { "https:\\\\dl.test.example\\win\\setup.exe?p=a\\b", "https://dl.test.example/win/setup.exe?p=a%5Cb" },
        { "https://dl.test.example\\@other.example/", "https://dl.test.example/@other.example/" },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "mailto:someone@quelbar.example", nullptr },
        { "ftp://www.quelbar.example/", nullptr },
        { "ftp://www.quelbar.example/a b", nullptr },
        { "http://", nullptr },
        { "https:///setup.exe", nullptr },
        { "https://dl test.example/", nullptr },
        { "/usr/bin/xterm", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        handed.clear();
        EXPECT_EQ(ui::OpenWebPage(QString::fromUtf8(c.Address)), c.Handed != nullptr) << c.Address;
        ASSERT_EQ(handed.size(), c.Handed ? 1u : 0u) << c.Address;
        if (c.Handed) {
            EXPECT_EQ(handed[0].Kind, ui::ShellKind::OpenWebPage);
            EXPECT_EQ(handed[0].Target.toStdString(), c.Handed) << c.Address;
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
