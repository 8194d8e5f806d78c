// The language window in the real program: another language chosen through the command
// seam, the program restarted by its own start.sh, and the new instance speaking the
// chosen language. Screenshots go to the build's screenshots/e2e folder.

#include "tests/support/E2EHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace
{

using namespace e2e;
namespace fs = std::filesystem;

const std::string MainTitle = "Quelbar - Skerrow";

// A process this test did not start itself but must not leave behind.
bool Gone(int pid)
{
    return ::kill(pid, 0) != 0;
}

TEST(LanguageE2E, ChosenLanguageComesBackAfterTheRestartThroughTheScript)
{
    Display display;
    Folders folders;
    const std::string languages = folders.Program() + "/Languages";
    fs::create_directories(languages);
    // The program runs in the C locale, English (United States): German is its language.
    WriteFile(languages + "/LanguageCodes.csv", "1033,German.lang.txt\r\n");
    WriteFile(languages + "/German.lang.txt",
        "{Language}Sprache\r\n{Restart Application?}Neu starten?\r\n{Confirmation}Best\xC3\xA4tigung\r\n"
        "{Yes}Ja\r\n{No}Nein\r\n{INFO:Translated By}Anna Albrecht\r\n");
    WriteFile(languages + "/French.lang.txt",
        "{Language}Langue\r\n{User Interface Language:}Langue de l'interface :\r\n{Translated by:}Traduit par :\r\n"
        "{OK}Valider\r\n{INFO:Translated By}Claire Caron, Denis Dupont\r\n");

    Program first(display, folders, "language");
    State s = first.WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 60s);
    ASSERT_TRUE(HasWindow(s, MainTitle)) << first.Log();
    const std::string firstPid = Value(s, "pid");

    // The hidden menu item opens the window in the loaded language.
    first.Command("Language1");
    s = first.WaitForState([](const State& st) { return HasWindow(st, "Sprache"); }, 30s);
    ASSERT_TRUE(HasWindow(s, "Sprache")) << first.Log();
    display.Screenshot(ShotPath("language-1-german"));

    // English, French, German: French, then OK and Yes in the confirmation.
    first.Command("choose TranslateForm.ComboBox1 1");
    first.Command("click TranslateForm.Button1");
    s = first.WaitForState([](const State& st) { return HasWindow(st, "Best\xC3\xA4tigung"); }, 30s);
    ASSERT_TRUE(HasWindow(s, "Best\xC3\xA4tigung")) << first.Log();
    display.Screenshot(ShotPath("language-2-confirmation"));
    first.Command("answer Ja");
    ASSERT_EQ(first.Wait(30s), 0) << "the program did not end for the restart\n" << first.Log();

    const std::string script = folders.Program() + "/start.sh";
    const std::string text = ReadFile(script);
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nsleep 1\n'/"), std::string::npos) << text;
    // No assertion may end the test here: the new instance is on its way and is ended below.
    struct stat status = {};
    EXPECT_EQ(::stat(script.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_NE(
        ReadFile(folders.Program() + "/settings.ini").find("LanguageFile=French.lang.txt\r\n"), std::string::npos);

    // The script starts a new instance, which reads the same command file.
    State again;
    WaitUntil(
        [&] {
            again = first.Query();
            return !again.empty() && Value(again, "pid") != firstPid && HasWindow(again, MainTitle);
        },
        60s);
    const std::string pid = Value(again, "pid");
    ASSERT_TRUE(!pid.empty() && pid != firstPid) << "no new instance after the restart\n" << first.Log();
    const int newPid = std::stoi(pid);

    first.Command("Language1");
    WaitUntil(
        [&] {
            again = first.Query();
            return HasWindow(again, "Langue");
        },
        30s);
    EXPECT_TRUE(HasWindow(again, "Langue")) << "the restarted program does not speak French\n" << first.Log();
    display.Screenshot(ShotPath("language-3-french-after-restart"));

    first.Command("close TranslateForm");
    first.Command("Exit1");
    const bool ended = WaitUntil([&] { return Gone(newPid); }, 20s);
    if (!ended)
        ::kill(newPid, SIGKILL);
    EXPECT_TRUE(ended) << "the restarted program did not end through Exit\n" << first.Log();
}

} // namespace
