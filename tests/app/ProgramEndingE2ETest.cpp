// The real program under Xvfb: its default alarm out of the box, the alarm kept going
// while the save-failure box is open, and the signals a desktop or a terminal sends.

#include "tests/support/E2EHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>

namespace
{

using namespace e2e;
namespace fs = std::filesystem;

const std::string MainTitle = "Quelbar - Skerrow";
const std::string FailureBoxTitle = "Skerrow";

// How many 100 ms windows from frame `from` on hold any sound.
int LoudWindows(const SoundTrack& track, size_t from, size_t frames)
{
    constexpr size_t window = SoundRate / 10;
    int loud = 0;
    for (size_t at = from; at + window <= from + frames && at + window <= track.Frames(); at += window) {
        const long first = track.FirstLoud(at);
        loud += first >= 0 && static_cast<size_t>(first) < at + window;
    }
    return loud;
}

size_t FileCount(const std::string& folder)
{
    std::error_code e;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder, e), fs::directory_iterator()));
}

class ProgramEnding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camera = std::make_unique<SceneCamera>(folders.Root + "/camera.log");
        ASSERT_TRUE(camera->Control("w=320&h=240&size=128&x=64&y=56&bg=100&shade=230&wobble=0"));
        WriteFile(folders.Program() + "/list.txt",
            "\xEF\xBB\xBF"
            "alias=Scene|url="
                + camera->Url() + "|host=|port=|login=|password=\r\n");
    }

    std::unique_ptr<Program> StartPlaying(const std::string& name)
    {
        auto p = std::make_unique<Program>(display, folders, name);
        const State s = p->WaitForStatus("Playing", 60s);
        EXPECT_EQ(Value(s, "status"), "Playing") << "history: " << Value(s, "history") << "\n" << p->Log();
        return p;
    }

    // Sends the signal and expects the program to end cleanly; the time it took.
    static std::chrono::milliseconds EndBy(Program& p, int signal)
    {
        const auto sent = Clock::now();
        p.Signal(signal);
        EXPECT_EQ(p.Wait(20s), 0) << "signal " << signal << " did not end the program cleanly\n" << p.Log();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    }

    Display display;
    Folders folders;
    std::unique_ptr<SceneCamera> camera;
};

} // namespace

class ProgramEndingBySignal : public ProgramEnding, public ::testing::WithParamInterface<int>
{
};

// With a stream playing and the sound output open, as a user leaves it.
TEST_P(ProgramEndingBySignal, EndsAsExitDoesWithEverySettingStored)
{
    auto p = StartPlaying("signal");
    const std::string shots = folders.Root + "/shots";
    p->Command("text AppForm.EditSave " + shots);
    p->Command("check AppForm.CheckBox2 on");
    ASSERT_FALSE(p->Query().empty());
    const auto took = EndBy(*p, GetParam());
    std::cout << "signal " << GetParam() << " ended the program in " << took.count() << " ms" << std::endl;
    const std::string ini = ReadFile(folders.Program() + "/settings.ini");
    for (const std::string& line : { "SaveImageDirectory=" + shots, std::string("PlaySound=ON") })
        EXPECT_NE(ini.find(line + "\r\n"), std::string::npos) << line << " is missing from\n" << ini;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndingBySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int>& i) {
        return std::string(i.param == SIGTERM ? "SIGTERM" : i.param == SIGINT ? "SIGINT" : "SIGHUP");
    });

TEST_F(ProgramEnding, FailureBoxLeavesTheAlarmSoundingAndSavingAndASignalStillEndsIt)
{
    const std::string tone = folders.Root + "/tone.wav";
    WriteTone(tone, 300ms);
    const std::string shots = folders.Root + "/shots";
    auto p = StartPlaying("failurebox");
    p->Command("text AppForm.EditSound " + tone);
    p->Command("check AppForm.CheckBox2 on");
    p->Command("text AppForm.EditSave " + shots);
    p->Command("check AppForm.CheckBox1 on");
    ASSERT_TRUE(camera->Control("wobble=64"));
    ASSERT_EQ(Value(p->WaitForState([](const State& s) { return Value(s, "detected") == "1"; }, 20s), "detected"), "1");
    ASSERT_TRUE(WaitUntil([&] { return FileCount(shots) > 0; }, 20s)) << "no snapshot";

    // The folder goes: the next save fails and its box opens. A snapshot written while
    // the folder is emptied keeps it, so it is removed until it is gone.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code e;
            fs::remove_all(shots, e);
            return !fs::exists(shots);
        },
        10s));
    State s = p->WaitForState([](const State& st) { return HasWindow(st, FailureBoxTitle); }, 20s);
    ASSERT_TRUE(HasWindow(s, FailureBoxTitle)) << "no failure box: " << Value(s, "windows");
    display.Screenshot(ShotPath("failurebox-open"));

    // The alarm goes on sounding in the box's own loop...
    const size_t boxAt = SoundFrames(*p);
    EXPECT_TRUE(WaitSoundTime(*p, 1500ms)) << "the sound output stalled";
    const int loud = LoudWindows(SoundTrack::Read(p->SoundFile()), boxAt, SoundRate * 3 / 2);
    std::cout << loud << " of 15 windows of 100 ms hold the alarm while the box is open" << std::endl;
    EXPECT_GE(loud, 12) << "the alarm stopped while the box was open";
    // ...and so do the saves: once the folder is back, snapshots arrive.
    fs::create_directories(shots);
    EXPECT_TRUE(WaitUntil([&] { return FileCount(shots) >= 3; }, 20s)) << "no save while the box was open";
    EXPECT_TRUE(HasWindow(p->Query(), FailureBoxTitle)) << "the box closed by itself";

    EndBy(*p, SIGTERM);
}

// The build puts its own alarm sound beside the program; with nothing else set, ticking
// "Play Sound:" is enough to hear it during motion.
TEST_F(ProgramEnding, DefaultAlarmSoundsOutOfTheBox)
{
    fs::copy_file(SKERROW_E2E_ALARM, folders.Program() + "/alarm.mp3");
    auto p = StartPlaying("defaultalarm");
    p->Command("check AppForm.CheckBox2 on");
    ASSERT_TRUE(camera->Control("wobble=64"));
    ASSERT_EQ(Value(p->WaitForState([](const State& s) { return Value(s, "detected") == "1"; }, 20s), "detected"), "1");
    const size_t from = SoundFrames(*p);
    EXPECT_TRUE(WaitSoundTime(*p, 1000ms)) << "the sound output stalled";
    EXPECT_GE(LoudWindows(SoundTrack::Read(p->SoundFile()), from, SoundRate), 5) << "the default alarm is silent";
    const std::string ini = ReadFile(folders.Program() + "/settings.ini");
    EXPECT_NE(ini.find("PlaySoundFile=" + folders.Program() + "/alarm.mp3\r\n"), std::string::npos) << ini;
    EndBy(*p, SIGTERM);
}

// The program's own icon is on its windows, as the desktop reads it (_NET_WM_ICON).
TEST_F(ProgramEnding, EveryWindowCarriesTheProgramsIcon)
{
    auto p = StartPlaying("icon");
    p->Command("click AppForm.Button2");
    ASSERT_TRUE(HasWindow(p->WaitForState([](const State& s) { return HasWindow(s, "Settings"); }, 20s), "Settings"));
    for (const std::string& title : { MainTitle, std::string("Settings") }) {
        const std::string log = folders.Root + "/xprop.log";
        Process xprop({ "/usr/bin/xprop", "-display", display.Name(), "-name", title, "_NET_WM_ICON" },
            { "PATH=/usr/bin:/bin" }, log);
        ASSERT_EQ(xprop.Wait(20s), 0) << title << ": " << ReadFile(log);
        EXPECT_NE(ReadFile(log).find("_NET_WM_ICON(CARDINAL) ="), std::string::npos) << title << ": " << ReadFile(log);
    }
    EndBy(*p, SIGTERM);
}
