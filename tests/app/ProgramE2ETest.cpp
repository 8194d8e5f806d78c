// The real program tried as a user would: started under Xvfb with its own data folder,
// watched through the screen, its files and its sound. Screenshots go to the build's
// screenshots/e2e folder and their paths are printed.

#include "tests/support/E2EHarness.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <vector>

#include <sys/stat.h>

namespace
{

using namespace e2e;
namespace fs = std::filesystem;

const std::string Bom = "\xEF\xBB\xBF";
const std::string MainTitle = "Quelbar - Skerrow";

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
        // Generous: a start on a 10 MB list line takes many seconds on a busy two-core machine.
        const State s = p->WaitForState([](const State& st) { return HasWindow(st, MainTitle); }, 90s);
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

// A modal box opened through the seam does not stop the seam: the box is seen in the
// state and answered by its caption, and the window goes on.
TEST_F(ProgramE2E, SeamAnswersAModalConfirmationByItsCaption)
{
    auto p = Start("modal");
    p->Command("ResettoDefaults1");
    State s = p->WaitForState([](const State& st) { return HasWindow(st, "Confirmation"); }, 30s);
    ASSERT_TRUE(HasWindow(s, "Confirmation")) << "the confirmation did not show\n" << p->Log();
    display.Screenshot(ShotPath("seam-confirmation"));
    // The menu beneath the box is out of reach: no second box opens inside the first.
    p->Command("ResettoDefaults1");
    p->Command("ResettoDefaults1");
    s = p->WaitForState([](const State& st) { return SplitTabs(Value(st, "refused")).size() == 2; }, 30s);
    EXPECT_EQ(SplitTabs(Value(s, "refused")), (std::vector<std::string> { "ResettoDefaults1", "ResettoDefaults1" }));

    p->Command("answer No");
    s = p->WaitForState([](const State& st) { return !st.empty() && !HasWindow(st, "Confirmation"); }, 30s);
    EXPECT_FALSE(HasWindow(s, "Confirmation")) << p->Log();
    EXPECT_TRUE(HasWindow(s, MainTitle));
    EXPECT_TRUE(fs::exists(DataFile("settings.ini"))) << "No must keep the settings";
    Exit(*p);
}

// ---- Bad files in the data folder -----------------------------------------------------

struct BadFiles {
    const char* Name;
    std::function<void(ProgramE2E&, const std::string& folder)> Write;
    // What must hold after the start; the state is the window's.
    std::function<void(const State&, const std::string& folder)> Check;
    // The start reports the file in one box under the program's name.
    bool Reported = false;
};

// A settings file the program must leave alone: still there, of the same kind, and
// nothing else in the folder but the camera list.
void ExpectSettingsUntouched(const std::string& folder, fs::file_type type)
{
    const fs::path ini = folder + "/settings.ini";
    EXPECT_EQ(fs::symlink_status(ini).type(), type) << "settings.ini was replaced or removed";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "list.txt", "settings.ini" }));
}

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
    { "SettingsWithABadByte",
        [](ProgramE2E&, const std::string& folder) {
            WriteFile(folder + "/settings.ini",
                "[Settings]\r\nSaveImageDirectory=/tmp/\xFFshots\r\nPlaySoundFile=/nowhere/"
                "b.wav\r\nLastCamera=Kept\r\n");
            WriteFile(
                folder + "/list.txt", Bom + "alias=Kept|url=http://127.0.0.1:9/x|host=|port=|login=|password=\r\n");
        },
        [](const State& s, const std::string& folder) {
            // Read as it stands: the bad byte becomes a replacement character, the rest is kept.
            const std::string ini = ReadFile(folder + "/settings.ini");
            EXPECT_EQ(ini.rfind(Bom + "[Settings]\r\n", 0), 0u) << ini;
            EXPECT_NE(ini.find("SaveImageDirectory=/tmp/\xEF\xBF\xBDshots\r\n"), std::string::npos) << ini;
            EXPECT_NE(ini.find("PlaySoundFile=/nowhere/b.wav\r\n"), std::string::npos) << ini;
            EXPECT_NE(ini.find("LastCamera=Kept\r\n"), std::string::npos) << ini;
            EXPECT_NE(Value(s, "cameras").find("Kept"), std::string::npos);
        } },
    { "SettingsIsAFifo",
        [](ProgramE2E&, const std::string& folder) {
            ASSERT_EQ(::mkfifo((folder + "/settings.ini").c_str(), 0600), 0);
        },
        [](const State& s, const std::string& folder) {
            ExpectSettingsUntouched(folder, fs::file_type::fifo);
            EXPECT_FALSE(Value(s, "cameras").empty()) << "the sample cameras are not listed";
        },
        true },
    { "SettingsLinksToDevNull",
        [](ProgramE2E&, const std::string& folder) { fs::create_symlink("/dev/null", folder + "/settings.ini"); },
        [](const State&, const std::string& folder) {
            ExpectSettingsUntouched(folder, fs::file_type::symlink);
            EXPECT_EQ(fs::status(folder + "/settings.ini").type(), fs::file_type::character);
        },
        true },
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
            // The edit holds at most 32767 characters (far beyond any path the system
            // accepts), so the start stays quick; the other values are kept.
            const std::string ini = ReadFile(folder + "/settings.ini");
            EXPECT_NE(ini.find("PlaySoundFile=/" + HugeText.substr(0, 32766) + "\r\n"), std::string::npos)
                << "file of " << ini.size() << " bytes";
            EXPECT_NE(ini.find("SaveImageDirectory=/nowhere/shots\r\n"), std::string::npos);
        } },
};

} // namespace

TEST_P(ProgramBadFiles, StartsAndKeepsWhatItCan)
{
    const BadFiles& c = BadFileCases[GetParam()];
    c.Write(*this, folders.Program());
    auto p = Start(c.Name);
    if (c.Reported) {
        State box = p->WaitForState([](const State& st) { return HasWindow(st, "Skerrow"); }, 30s);
        ASSERT_TRUE(HasWindow(box, "Skerrow")) << "the file was not reported\n" << p->Log();
        display.Screenshot(ShotPath(std::string("badfiles-") + c.Name + "-box"));
        p->Command("answer OK");
        // Said once: a change of a setting afterwards opens no box.
        p->Command("check AppForm.CheckBox2 on");
        box = p->WaitForState([](const State& st) { return Value(st, "windows") == MainTitle; }, 30s);
        EXPECT_EQ(Value(box, "windows"), MainTitle);
    }
    const State s = p->Query();
    ASSERT_FALSE(s.empty()) << "the program does not answer\n" << p->Log();
    EXPECT_EQ(Value(s, "windows"), MainTitle) << "another window is open (an error box?)";
    display.Screenshot(ShotPath(std::string("badfiles-") + c.Name));
    Exit(*p);
    c.Check(s, folders.Program());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramBadFiles, ::testing::Range(0, static_cast<int>(std::size(BadFileCases))),
    [](const ::testing::TestParamInfo<int>& i) { return std::string(BadFileCases[i.param].Name); });

// ---- With a camera -----------------------------------------------------------------

namespace
{

// The scene: 320 x 240, so with the default 10 x 10 grid a cell is 32 x 24 pixels.
const std::string SceneSetup = "w=320&h=240&size=128&x=64&y=56&bg=100&shade=230&wobble=0";

// Takes screenshots until one shows what pred looks for (the view repaints on the
// program's own clock); the last one taken.
QImage WaitForScreen(const Display& display, const std::string& name, const std::function<bool(const QImage&)>& pred)
{
    QImage shot;
    WaitUntil(
        [&] {
            shot = display.Screenshot(ShotPath(name));
            return !shot.isNull() && pred(shot);
        },
        30s);
    return shot;
}

// Closes the settings window through its "Close" button so that it no longer covers the view.
void CloseSettings(Program& p)
{
    p.Command("click FormDetectionSettings.Button1");
    const State s = p.WaitForState([](const State& st) { return !HasWindow(st, "Settings"); }, 20s);
    ASSERT_FALSE(HasWindow(s, "Settings")) << "the settings window did not close";
}

bool Detected(const State& s)
{
    return Value(s, "detected") == "1";
}

// Where the scene's picture is on the screen inside the view (kept in proportion, centred).
QRect PictureOnScreen(const State& s, QSize picture = QSize(320, 240))
{
    const QRect view = ViewRect(s);
    const QSize fitted = picture.scaled(view.size(), Qt::KeepAspectRatio);
    return QRect(view.x() + (view.width() - fitted.width()) / 2, view.y() + (view.height() - fitted.height()) / 2,
        fitted.width(), fitted.height());
}

// A point of the scene mapped onto the screen.
QPoint OnScreen(const QRect& picture, int x, int y)
{
    return QPoint(picture.x() + x * picture.width() / 320, picture.y() + y * picture.height() / 240);
}

} // namespace

class ProgramWithCamera : public ProgramE2E
{
protected:
    void SetUp() override
    {
        camera = std::make_unique<SceneCamera>(folders.Root + "/camera.log");
        ASSERT_TRUE(camera->Control(SceneSetup));
        WriteList({ CameraLine("Scene", camera->Url()) });
    }

    std::unique_ptr<Program> StartPlaying(const std::string& name)
    {
        auto p = Start(name);
        const State s = p->WaitForStatus("Playing", 30s);
        EXPECT_EQ(Value(s, "status"), "Playing") << "history: " << Value(s, "history") << "\n" << p->Log();
        return p;
    }

    std::unique_ptr<SceneCamera> camera;
};

// The stored camera is chosen, not the first of the list, stored back and played.
TEST_F(ProgramWithCamera, StartSequenceChoosesTheStoredCameraAndPlaysIt)
{
    WriteList({ CameraLine("Other", ""), CameraLine("Scene", camera->Url()) });
    WriteFile(DataFile("settings.ini"), Bom + "[Settings]\r\nLastCamera=Scene\r\n");
    auto p = StartPlaying("startsequence");
    EXPECT_EQ(Value(p->Query(), "camera"), "Scene");
    display.Screenshot(ShotPath("startsequence"));
    Exit(*p);
    const std::string ini = ReadFile(DataFile("settings.ini"));
    EXPECT_NE(ini.find("LastCamera=Scene\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("LastCamera="), ini.rfind("LastCamera=")) << ini;
    EXPECT_NE(ini.find("PlaySoundFile="), std::string::npos) << "the restored keys were not stored\n" << ini;
}

TEST_F(ProgramWithCamera, StillSceneIsQuietMovingSquareIsOutlinedAndSounds)
{
    const std::string tone = folders.Program() + "/tone.wav";
    constexpr auto toneLength = 300ms;
    WriteTone(tone, toneLength);
    auto p = StartPlaying("alarm");
    p->Command("text AppForm.EditSound " + tone);
    p->Command("check AppForm.CheckBox2 on");

    // A still scene: no outline, no sound.
    EXPECT_TRUE(WaitSoundTime(*p, 1500ms)) << "the sound output stalled";
    State s = p->Query();
    EXPECT_FALSE(Detected(s));
    const QRect picture = PictureOnScreen(s);
    const QImage still = display.Screenshot(ShotPath("alarm-1-still"));
    EXPECT_EQ(FindRed(still, ViewRect(s)).Count, 0) << "an outline on a still scene";
    EXPECT_EQ(SoundTrack::Read(p->SoundFile()).FirstLoud(), -1) << "sound without motion";

    // The square jumps to and fro: its cells are outlined and the alarm sounds.
    const size_t motionAt = SoundFrames(*p);
    ASSERT_TRUE(camera->Control("wobble=64"));
    s = p->WaitForState(Detected, 20s);
    ASSERT_TRUE(Detected(s)) << "motion was not detected";
    const QImage moving = WaitForScreen(
        display, "alarm-2-moving", [&](const QImage& shot) { return FindRed(shot, ViewRect(s)).Count > 100; });
    const RedPixels red = FindRed(moving, ViewRect(s));
    EXPECT_GT(red.Count, 100);
    // The moving square covers scene x 64..256 and y 56..184; its cells (32 x 24) reach
    // one cell further at most, and the outline is on them, wherever the view scales it.
    const QRect allowed(OnScreen(picture, 64 - 32, 56 - 24), OnScreen(picture, 256 + 32, 184 + 24));
    EXPECT_TRUE(allowed.contains(red.Bounds)) << "outline outside the square's cells";
    EXPECT_TRUE(red.Bounds.contains(OnScreen(picture, 160, 120))) << "outline does not surround the square";

    long first = -1;
    WaitUntil([&] { return (first = SoundTrack::Read(p->SoundFile()).FirstLoud()) >= 0; }, 20s);
    ASSERT_GE(first, 0) << "no alarm sound during motion";
    EXPECT_GE(static_cast<size_t>(first), motionAt) << "the sound started before the motion";
    std::cout << "sound started " << (first - static_cast<long>(motionAt)) * 1000 / SoundRate
              << " ms of output after the motion began" << std::endl;

    // Motion ends: the sound stops once the last copy has played out.
    ASSERT_TRUE(camera->Control("wobble=0"));
    s = p->WaitForState([](const State& st) { return !Detected(st); }, 20s);
    ASSERT_FALSE(Detected(s));
    const size_t endAt = SoundFrames(*p);
    EXPECT_TRUE(WaitSoundTime(*p, toneLength + 1500ms)) << "the sound output stalled";
    const SoundTrack after = SoundTrack::Read(p->SoundFile());
    const long last = after.LastLoud();
    // One copy may start on the tick that still saw the detected state, and the disk
    // driver writes ahead by one buffer.
    EXPECT_LT(static_cast<size_t>(last), endAt + SoundRate * (toneLength.count() + 500) / 1000)
        << "the sound went on after the motion ended";
    EXPECT_EQ(after.FirstLoud(static_cast<size_t>(last) + 1), -1);
    const QImage again = WaitForScreen(
        display, "alarm-3-still-again", [&](const QImage& shot) { return FindRed(shot, ViewRect(s)).Count == 0; });
    EXPECT_EQ(FindRed(again, ViewRect(s)).Count, 0) << "the outline stays after the motion ended";
    Exit(*p);
}

TEST_F(ProgramWithCamera, SnapshotsAreNamedByTimeAndShowThePictureWithoutOutline)
{
    auto p = StartPlaying("snapshots");
    const std::string shots = folders.Root + "/shots";
    ASSERT_TRUE(camera->Control("wobble=64"));
    ASSERT_TRUE(Detected(p->WaitForState(Detected, 20s)));
    p->Command("text AppForm.EditSave " + shots);
    p->Command("check AppForm.CheckBox1 on");
    auto count = [&] {
        std::error_code e;
        return std::distance(fs::directory_iterator(shots, e), fs::directory_iterator());
    };
    ASSERT_TRUE(WaitUntil([&] { return count() >= 15; }, 30s)) << "snapshots: " << count();
    p->Command("check AppForm.CheckBox1 off");
    p->Query();
    display.Screenshot(ShotPath("snapshots-window"));

    const std::regex name(R"((\d{8})_(\d{6})_(\d{3})( \(\d+\))?\.jpg)");
    std::map<std::string, int> perSecond;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(shots)) {
        const std::string file = entry.path().filename().string();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(file, m, name)) << file;
        ++perSecond[m[1].str() + m[2].str()];
        const QImage image = DecodeJpeg(entry.path().string());
        ASSERT_FALSE(image.isNull()) << file << " does not decode";
        EXPECT_EQ(image.size(), QSize(320, 240)) << file;
        EXPECT_EQ(FindRed(image, image.rect()).Count, 0) << file << " holds the outline";
        const QRgb centre = image.pixel(128, 120); // on the square in both of its places
        EXPECT_GT(qGray(centre), 200) << file;
        ++checked;
    }
    EXPECT_GE(checked, 15);
    // One file per 100 ms tick at most.
    for (const auto& [second, n] : perSecond)
        EXPECT_LE(n, 11) << "in second " << second;
    const std::string ini = ReadFile(DataFile("settings.ini"));
    EXPECT_NE(ini.find("SaveImageDirectory=" + shots + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("SaveImage=OFF\r\n"), std::string::npos);
    Exit(*p);
}

TEST_F(ProgramWithCamera, KeepsRunningWhenTheCameraDiesAndPlaysAgainWhenItIsBack)
{
    auto p = StartPlaying("deadcamera");
    const int port = camera->Port();
    camera->Kill();
    // The error comes once the reconnects (about half a minute of pauses) have failed.
    State s = p->WaitForStatus("Video stream error", 120s);
    EXPECT_EQ(Value(s, "status"), "Video stream error") << "history: " << Value(s, "history");
    EXPECT_TRUE(p->Running());
    display.Screenshot(ShotPath("deadcamera-error"));

    camera = std::make_unique<SceneCamera>(folders.Root + "/camera2.log", port);
    ASSERT_TRUE(camera->Control(SceneSetup));
    p->Command("click AppForm.ButtonPlay");
    s = p->WaitForStatus("Playing", 30s);
    EXPECT_EQ(Value(s, "status"), "Playing") << "history: " << Value(s, "history");
    display.Screenshot(ShotPath("deadcamera-playing-again"));
    Exit(*p);
}

TEST_F(ProgramWithCamera, NoiseLevelHidesASmallMotionAndShowDisplaysTheEdgePicture)
{
    // A faint square (7 grey levels above the background) jumping to and fro.
    ASSERT_TRUE(camera->Control("shade=107&wobble=64"));
    auto p = StartPlaying("settings");
    ASSERT_TRUE(Detected(p->WaitForState(Detected, 20s))) << "the faint motion is not seen at noise level 2";

    p->Command("click AppForm.Button2");
    p->Command("value FormDetectionSettings.tbNoise 10");
    CloseSettings(*p);
    State s = p->WaitForState([](const State& st) { return !Detected(st); }, 20s);
    ASSERT_FALSE(Detected(s));
    // It stays undetected while the motion goes on.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(WaitSoundTime(*p, 200ms)) << "the sound output stalled";
        ASSERT_FALSE(Detected(p->Query())) << "detected at noise level 10";
    }
    EXPECT_EQ(FindRed(display.Screenshot(ShotPath("settings-noise10")), ViewRect(s)).Count, 0);

    // The edge filter, shown: a grey picture, dark where the scene is flat.
    ASSERT_TRUE(camera->Control("shade=230&wobble=0"));
    p->Command("click AppForm.Button2");
    p->Command("check FormDetectionSettings.cbEdgeDetect on");
    p->Command("check FormDetectionSettings.cbFilter on");
    CloseSettings(*p);
    s = p->Query();
    const QRect picture = PictureOnScreen(s);
    int grey = 0, dark = 0, total = 0;
    auto measure = [&](const QImage& shot) {
        grey = dark = total = 0;
        for (int y = picture.top() + 2; y < picture.bottom() - 2; y += 3)
            for (int x = picture.left() + 2; x < picture.right() - 2; x += 3) {
                const QRgb c = shot.pixel(x, y);
                ++total;
                grey += std::abs(qRed(c) - qGreen(c)) <= 8 && std::abs(qGreen(c) - qBlue(c)) <= 8;
                dark += qGray(c) < 50;
            }
        return total > 0 && grey * 100 / total > 95 && dark * 100 / total > 60;
    };
    WaitForScreen(display, "settings-edge-picture", measure);
    ASSERT_GT(total, 0);
    EXPECT_GT(grey * 100 / total, 95) << "the shown picture is not grey";
    // Unfiltered, the background is grey level 100; edges of a flat area are dark.
    EXPECT_GT(dark * 100 / total, 60) << "the shown picture is not the edge picture";
    Exit(*p);
}

TEST_F(ProgramWithCamera, SecondCameraIsChosenWithItsStatusTextsAndRememberedAfterRestart)
{
    SceneCamera bright(folders.Root + "/bright.log");
    ASSERT_TRUE(bright.Control("w=320&h=240&size=0&bg=220"));
    WriteList({ CameraLine("Scene", camera->Url()), CameraLine("Bright", bright.Url()) });
    auto p = StartPlaying("choice");
    State s = p->Query();
    EXPECT_EQ(SplitTabs(Value(s, "cameras")), (std::vector<std::string> { "Scene", "Bright" }));
    EXPECT_EQ(Value(s, "camera"), "Scene");

    const size_t before = SplitTabs(Value(s, "history")).size();
    p->Command("choose AppForm.cmbCameras 1");
    s = p->WaitForState(
        [&](const State& st) {
            return SplitTabs(Value(st, "history")).size() > before && Value(st, "status") == "Playing";
        },
        30s);
    auto history = SplitTabs(Value(s, "history"));
    history.erase(history.begin(), history.begin() + static_cast<long>(before));
    // Stopping a network camera's stream sends no text of its own; its end event
    // arrives during the wait, before the new stream starts.
    const std::vector<std::string> expected { "Video stream is finished", "Playing video stream...",
        "Preparing to receive video...", "Playing" };
    EXPECT_EQ(history, expected);
    EXPECT_EQ(Value(s, "camera"), "Bright");
    const QRect picture = PictureOnScreen(s);
    const QImage shot = WaitForScreen(
        display, "choice-bright-camera", [&](const QImage& img) { return qGray(img.pixel(picture.center())) > 190; });
    EXPECT_GT(qGray(shot.pixel(picture.center())), 190) << "the view does not show the second camera";
    Exit(*p);
    EXPECT_NE(ReadFile(DataFile("settings.ini")).find("LastCamera=Bright\r\n"), std::string::npos);

    auto again = StartPlaying("choice-again");
    EXPECT_EQ(Value(again->Query(), "camera"), "Bright");
    Exit(*again);
}

// A disk that takes no more bytes (the kernel's file size limit, set for the program
// alone, stands in for it): every write of the settings fails and is reported in the
// error box, yet the stored camera plays at start and a new choice plays the new camera.
TEST_F(ProgramWithCamera, OnAFullDiskTheChosenCameraStillPlays)
{
    SceneCamera bright(folders.Root + "/bright.log");
    ASSERT_TRUE(bright.Control("w=320&h=240&size=0&bg=220"));
    WriteList({ CameraLine("Scene", camera->Url()), CameraLine("Bright", bright.Url()) });
    // Empty paths restore nothing, so the first write is the start sequence's; the
    // padding makes every write longer than the limit.
    const std::string ini = Bom
        + "[Settings]\r\nSaveImageDirectory=\r\nPlaySoundFile=\r\nLastCamera=Scene\r\n\r\n[Padding]\r\nText="
        + std::string(16384, 'p') + "\r\n\r\n";
    WriteFile(DataFile("settings.ini"), ini);

    std::unique_ptr<Program> p;
    {
        const testenv::TFileSizeLimit full(8192);
        ASSERT_TRUE(full.Active());
        // The sound output would fill the disk too.
        p = std::make_unique<Program>(
            display, folders, "fulldisk", std::vector<std::string> { "SDL_AUDIODRIVER=dummy" });
    }
    const auto boxOpen = [](const State& st) { return HasWindow(st, "Skerrow"); };
    State s = p->WaitForState([&](const State& st) { return boxOpen(st) && Value(st, "status") == "Playing"; }, 60s);
    ASSERT_TRUE(boxOpen(s)) << "the failed write was not reported\n" << p->Log();
    EXPECT_EQ(Value(s, "status"), "Playing") << "history: " << Value(s, "history") << "\n" << p->Log();
    EXPECT_EQ(Value(s, "camera"), "Scene");
    display.Screenshot(ShotPath("fulldisk-start"));
    p->Command("answer OK");
    s = p->WaitForState([&](const State& st) { return !boxOpen(st); }, 30s);
    ASSERT_FALSE(boxOpen(s));

    const size_t before = SplitTabs(Value(s, "history")).size();
    p->Command("choose AppForm.cmbCameras 1");
    s = p->WaitForState(
        [&](const State& st) {
            return boxOpen(st) && SplitTabs(Value(st, "history")).size() > before && Value(st, "status") == "Playing";
        },
        30s);
    EXPECT_TRUE(boxOpen(s)) << "the failed write was not reported";
    EXPECT_EQ(Value(s, "camera"), "Bright");
    EXPECT_EQ(Value(s, "status"), "Playing") << "history: " << Value(s, "history");
    p->Command("answer OK");
    s = p->WaitForState([&](const State& st) { return !boxOpen(st); }, 30s);
    const QRect picture = PictureOnScreen(s);
    const QImage shot = WaitForScreen(
        display, "fulldisk-bright", [&](const QImage& img) { return qGray(img.pixel(picture.center())) > 190; });
    EXPECT_GT(qGray(shot.pixel(picture.center())), 190) << "the view does not show the chosen camera";
    Exit(*p);
    EXPECT_TRUE(ReadFile(DataFile("settings.ini")) == ini) << "the settings file was changed";
}

TEST_F(ProgramWithCamera, ClosingDuringAStreamEndsTheProgramWithEverySettingStored)
{
    auto p = StartPlaying("closing");
    const std::string shots = folders.Root + "/closing shots";
    const std::string sound = folders.Root + "/alarm sound.wav";
    p->Command("text AppForm.EditSave " + shots);
    p->Command("text AppForm.EditSound " + sound);
    p->Command("check AppForm.CheckBox1 on");
    p->Command("check AppForm.CheckBox2 on");
    p->Command("close AppForm");
    ASSERT_EQ(p->Wait(20s), 0) << "the program did not end after its window closed\n" << p->Log();
    const std::string ini = ReadFile(DataFile("settings.ini"));
    for (const std::string& line : { "SaveImageDirectory=" + shots, "PlaySoundFile=" + sound,
             std::string("SaveImage=ON"), std::string("PlaySound=ON"), std::string("LastCamera=Scene") })
        EXPECT_NE(ini.find(line + "\r\n"), std::string::npos) << line << " is missing from\n" << ini;
    EXPECT_TRUE(fs::is_directory(shots));
}
