// The real program tried as a user would: started under Xvfb with its own data folder,
// watched through the screen, its files and its sound. Screenshots go to the build's
// screenshots/e2e folder and their paths are printed.

#include "tests/app/E2EHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace
{

using namespace e2e;
namespace fs = std::filesystem;

const std::string Bom = "\xEF\xBB\xBF";
const std::string MainTitle = "Quelbar - Skerrow";

bool HasWindow(const State& s, const std::string& title)
{
    const auto it = s.find("windows");
    if (it == s.end())
        return false;
    for (const auto& t : SplitTabs(it->second))
        if (t == title)
            return true;
    return false;
}

std::string Value(const State& s, const std::string& key)
{
    const auto it = s.find(key);
    return it == s.end() ? std::string() : it->second;
}

class ProgramE2E : public ::testing::Test
{
protected:
    std::string DataFile(const std::string& name) const { return folders.Program() + "/" + name; }

    void WriteList(const std::vector<std::string>& lines)
    {
        std::string text = Bom;
        for (const auto& l : lines)
            text += l + "\r\n";
        WriteFile(DataFile("list.txt"), text);
    }

    static std::string CameraLine(const std::string& alias, const std::string& url)
    {
        return "alias=" + alias + "|url=" + url + "|host=|port=|login=|password=";
    }

    // Starts a run and waits for its main window.
    std::unique_ptr<Program> Start(const std::string& name)
    {
        auto p = std::make_unique<Program>(display, folders, name);
        const State s = p->WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 30s);
        EXPECT_TRUE(HasWindow(s, MainTitle)) << "the main window did not appear\n" << p->Log();
        return p;
    }

    // Ends a run through "Exit" and expects a clean end.
    static void Exit(Program& p)
    {
        p.Command("Exit1");
        EXPECT_EQ(p.Wait(20s), 0) << "the program did not end cleanly after Exit\n" << p.Log();
    }

    Display display;
    Folders folders;
};

// ---- Start, a second instance and Exit -------------------------------------------------

TEST_F(ProgramE2E, StartsShowsItsWindowAndEndsThroughExit)
{
    auto first = Start("first");
    display.Screenshot(ShotPath("start-mainwindow"));
    EXPECT_TRUE(fs::exists(DataFile("settings.ini")));
    EXPECT_TRUE(fs::exists(DataFile("list.txt"))) << "the sample camera list was not written";

    // A second instance on the same data folder starts and runs like the first.
    auto second = std::make_unique<Program>(display, folders, "second");
    const State s = second->WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 30s);
    EXPECT_TRUE(HasWindow(s, MainTitle)) << second->Log();
    Exit(*second);
    EXPECT_TRUE(first->Running());
    Exit(*first);

    const std::string ini = ReadFile(DataFile("settings.ini"));
    EXPECT_NE(ini.find("SaveImageDirectory=" + folders.Desktop() + "/Detections"), std::string::npos) << ini;
    EXPECT_EQ(ini.rfind(Bom + "[Settings]\r\n", 0), 0u) << ini;
}

// ---- Bad files in the data folder -----------------------------------------------------

struct BadFiles {
    const char* Name;
    std::function<void(ProgramE2E&, const std::string& folder)> Write;
    // What must hold after the start; the state is the window's.
    std::function<void(const State&, const std::string& folder)> Check;
};

std::string RandomBytes(size_t n)
{
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random() & 0xFF);
    return s;
}

} // namespace

class ProgramBadFiles : public ProgramE2E, public ::testing::WithParamInterface<int>
{
};

namespace
{

const std::string HugeText(10 * 1024 * 1024, 'x');
const std::string HugeList
    = Bom + "alias=" + HugeText + "\r\nalias=After|url=http://127.0.0.1:9/x|host=|port=|login=|password=\r\n";
const std::string GoodIni
    = Bom + "[Settings]\r\nSaveImageDirectory=/nowhere/shots\r\nPlaySoundFile=/nowhere/a.wav\r\n\r\n";

const BadFiles BadFileCases[] = {
    { "ListOfRandomBytes",
        [](ProgramE2E&, const std::string& folder) {
            WriteFile(folder + "/list.txt", RandomBytes(4096));
            WriteFile(folder + "/settings.ini", GoodIni);
        },
        [](const State& s, const std::string& folder) {
            EXPECT_EQ(ReadFile(folder + "/list.txt"), RandomBytes(4096)) << "list.txt was changed";
            EXPECT_NE(ReadFile(folder + "/settings.ini").find("SaveImageDirectory=/nowhere/shots"), std::string::npos);
            EXPECT_FALSE(Value(s, "cameras").empty()) << "the lines of the file are not listed";
        } },
    { "SettingsNotUtf8",
        [](ProgramE2E&, const std::string& folder) {
            WriteFile(folder + "/settings.ini", "[Settings]\r\nSaveImageDirectory=/tmp/\xE9t\xE9\xFF\r\n");
            WriteFile(
                folder + "/list.txt", Bom + "alias=Kept|url=http://127.0.0.1:9/x|host=|port=|login=|password=\r\n");
        },
        [](const State& s, const std::string& folder) {
            // The unreadable file is replaced by one holding the values written back at start.
            const std::string ini = ReadFile(folder + "/settings.ini");
            EXPECT_EQ(ini.rfind(Bom + "[Settings]\r\n", 0), 0u) << ini;
            EXPECT_NE(ini.find("SaveImageDirectory="), std::string::npos) << ini;
            EXPECT_EQ(ini.find("\xFF"), std::string::npos);
            EXPECT_NE(Value(s, "cameras").find("Kept"), std::string::npos);
        } },
    { "ListWithTenMegabyteLine",
        [](ProgramE2E&, const std::string& folder) { WriteFile(folder + "/list.txt", HugeList); },
        [](const State& s, const std::string& folder) {
            EXPECT_TRUE(ReadFile(folder + "/list.txt") == HugeList) << "list.txt was changed";
            EXPECT_NE(Value(s, "cameras").find("After"), std::string::npos) << "the line after the long one is lost";
        } },
    { "SettingsWithTenMegabyteValue",
        [](ProgramE2E&, const std::string& folder) {
            WriteFile(folder + "/settings.ini",
                Bom + "[Settings]\r\nSaveImageDirectory=/nowhere/shots\r\nPlaySoundFile=/" + HugeText + "\r\n\r\n");
        },
        [](const State&, const std::string& folder) {
            const std::string ini = ReadFile(folder + "/settings.ini");
            EXPECT_NE(ini.find("PlaySoundFile=/" + HugeText + "\r\n"), std::string::npos)
                << "the long value was not kept whole (file of " << ini.size() << " bytes)";
            EXPECT_NE(ini.find("SaveImageDirectory=/nowhere/shots\r\n"), std::string::npos);
        } },
};

} // namespace

TEST_P(ProgramBadFiles, StartsAndKeepsWhatItCan)
{
    const BadFiles& c = BadFileCases[GetParam()];
    c.Write(*this, folders.Program());
    auto p = Start(c.Name);
    const State s = p->Query();
    ASSERT_FALSE(s.empty()) << "the program does not answer\n" << p->Log();
    EXPECT_EQ(Value(s, "windows"), MainTitle) << "another window is open (an error box?)";
    display.Screenshot(ShotPath(std::string("badfiles-") + c.Name));
    Exit(*p);
    c.Check(s, folders.Program());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadFiles, ::testing::Range(0, static_cast<int>(std::size(BadFileCases))),
    [](const ::testing::TestParamInfo<int>& i) { return std::string(BadFileCases[i.param].Name); });
