/*
 * Runs the real program end to end under Xvfb and observes it from outside. Process forks and
 * execs each child with an environment built on BaseEnv, logs its output to a file, and reaps it
 * with polling waits whose bounds Scaled stretches. Display learns Xvfb's display number through
 * descriptor 3, and SceneCamera reads the scene server's URL from its log. Program runs inside a
 * Folders tree and is reached only through files: Command hands over one line by rename, and Query
 * asks for a numbered state file and parses its key=value lines. The sound, screenshot, red-pixel
 * and JPEG helpers then read what the program produced.
 */
#include "tests/support/E2EHarness.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <turbojpeg.h>

#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e
{

namespace fs = std::filesystem;

namespace
{

// A C locale keeps the children's messages and number formats the same on every machine.
std::vector<std::string> BaseEnv()
{
    std::vector<std::string> env { "LANG=C", "LC_ALL=C" };
    // The sanitizers' options reach the program, so that an error report ends it.
    for (const char* name : { "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS" })
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

double TimeScale()
{
    // Read once per process. A missing, unparsable or non-positive value falls back to the build's
    // default; with SKERROW_E2E_TIME_SCALE=3, Scaled(10s) is 30s.
    static const double scale = [] {
        const char* text = std::getenv("SKERROW_E2E_TIME_SCALE");
        const double given = text ? std::atof(text) : 0.0;
        return given > 0 ? given : SKERROW_E2E_TIME_SCALE_DEFAULT;
    }();
    return scale;
}

// The first line of a sanitizer's report in a log and what follows it; empty when none.
std::string SanitizerReport(const std::string& log)
{
    // npos is the largest size_t, so min keeps the earliest mark found, and marks that are absent
    // leave it unchanged.
    size_t at = std::string::npos;
    for (const char* mark : { "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
             "runtime error:", "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer" })
        at = std::min(at, log.find(mark));
    if (at == std::string::npos)
        return {};
    // Backs up to the start of the line holding the mark, so the whole first line of the report is
    // kept; a mark on the log's first line gives npos here and starts at 0.
    const size_t line = log.rfind('\n', at);
    return log.substr(line == std::string::npos ? 0 : line + 1);
}

// Matches the 128 + signal encoding Wait gives a killed child; a plain exit code of that value,
// such as 139, counts too.
bool CrashSignal(int status)
{
    for (const int s : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP })
        if (status == 128 + s)
            return true;
    return false;
}

} // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit)
{
    // Truncates toward zero: 100ms at scale 1.5 gives 150ms, and 1ms at 0.5 gives 0ms.
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(limit.count() * TimeScale()));
}

std::string ReadFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string, which the polling callers treat as "not
    // yet".
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Truncates, so a shorter write leaves no old tail; a failed open or write throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// ---- Process -------------------------------------------------------------------------

Process::Process(
    const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log, int fd3)
{
    // The pointers refer to the caller's strings, which live until exec; the trailing nullptr ends
    // each list as execvpe requires.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // O_CLOEXEC keeps these descriptors out of other children; the dup2 copies the child makes do
    // not carry the flag, so they survive exec as 0, 1 and 2.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Between fork and exec the child only rearranges descriptors. If exec fails, _exit(127) ends
    // it without running the parent's exit handlers, and Wait later reports 127.
    FPid = ::fork();
    if (FPid == 0) {
        // dup2 onto itself keeps close-on-exec, so descriptor 3 itself is cleared by hand.
        if (fd3 == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (fd3 >= 0)
            ::dup2(fd3, 3);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(null);
    // The parent's copies are closed before the check, so a failed fork does not leak them.
    if (FPid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

int Process::Stop()
{
    // A child already reaped, or never started, returns the stored status without being signalled.
    if (Wait(0ms) >= 0)
        return FStatus;
    // SIGTERM gets up to 5s, scaled, then SIGKILL another 5s; if both waits run out, FStatus stays
    // -1.
    Signal(SIGTERM);
    if (Wait(5s) < 0) {
        Signal(SIGKILL);
        Wait(5s);
    }
    return FStatus;
}

bool Process::Running()
{
    // Even a zero wait polls once, so Running also reaps a child that has just ended and records
    // its status.
    return Wait(0ms) < 0;
}

int Process::Wait(std::chrono::milliseconds limit)
{
    // After reaping, FPid is -1, so later calls return the stored status and never wait on the pid
    // again.
    if (FPid <= 0)
        return FStatus;
    const auto end = Clock::now() + Scaled(limit);
    for (;;) {
        int status = 0;
        // Polls with WNOHANG every 20ms, and a zero limit checks just once. SIGKILL, for example,
        // is stored as 137.
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FStatus;
        }
        if (Clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
}

void Process::Signal(int signal)
{
    // Does nothing once the child has been reaped, so the signal cannot reach another process that
    // reused the pid.
    if (FPid > 0)
        ::kill(FPid, signal);
}

namespace
{

std::string MakeTempDir(const char* stem)
{
    // mkdtemp replaces the six X characters in place, so pattern becomes the created folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

} // namespace

// ---- Display -------------------------------------------------------------------------

Display::Display()
    : FDir(MakeTempDir("skerrow-xvfb"))
{
    // Xvfb writes its chosen display number and a newline to descriptor 3, and the file opened
    // here is handed to it as that descriptor.
    const std::string file = FDir + "/display";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FServer = std::make_unique<Process>(
        std::vector<std::string> { "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" },
        BaseEnv(), FDir + "/xvfb.log", fd);
    ::close(fd);
    std::string number;
    WaitUntil(
        [&] {
            number = ReadFile(file);
            return number.find('\n') != std::string::npos;
        },
        20s);
    // "99\n" becomes "99" and the name ":99"; if Xvfb never wrote within the wait, the empty
    // number throws with its log.
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty())
        throw std::runtime_error("Xvfb did not start: " + ReadFile(FDir + "/xvfb.log"));
    FName = ":" + number;
}

Display::~Display()
{
    // The server is stopped before its folder is removed, since its log lives there; removal
    // errors are ignored.
    FServer.reset();
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
}

QImage Display::Screenshot(const std::string& path) const
{
    auto env = BaseEnv();
    env.push_back("DISPLAY=" + FName);
    // Runs ImageMagick's import on the root window; a non-zero exit or a timeout gives a null
    // image.
    Process grab({ "import", "-window", "root", path }, env, FDir + "/import.log");
    if (grab.Wait(30s) != 0)
        return {};
    std::cout << "screenshot: " << path << std::endl;
    return QImage(QString::fromStdString(path));
}

// ---- SceneCamera ---------------------------------------------------------------------

SceneCamera::SceneCamera(const std::string& log, int port)
{
    // The old log is removed, so the first line read belongs to this run.
    fs::remove(log);
    FProcess = std::make_unique<Process>(
        std::vector<std::string> { SKERROW_E2E_SCENE_SERVER, "--port", std::to_string(port) }, BaseEnv(), log);
    WaitUntil(
        [&] {
            const std::string text = ReadFile(log);
            const size_t nl = text.find('\n');
            if (nl == std::string::npos)
                return false;
            FUrl = text.substr(0, nl);
            return true;
        },
        10s);
    const size_t colon = FUrl.rfind(':');
    if (FUrl.rfind("http://127.0.0.1:", 0) != 0 || colon == std::string::npos)
        throw std::runtime_error("the scene server did not start: " + ReadFile(log));
    FPort = std::atoi(FUrl.c_str() + colon + 1);
}

SceneCamera::~SceneCamera() = default;

bool SceneCamera::Control(const std::string& query) const
{
    // A new connection per call, with 5-second unscaled connect and read timeouts; any transport
    // failure or non-200 answer gives false.
    httplib::Client client("127.0.0.1", FPort);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto result = client.Get(("/control?" + query).c_str());
    return result && result->status == 200;
}

void SceneCamera::Kill()
{
    // The wait reaps the killed process before the test goes on.
    FProcess->Signal(SIGKILL);
    FProcess->Wait(5s);
}

// ---- Folders and Program ---------------------------------------------------------------

Folders::Folders()
    : Root(MakeTempDir("skerrow-e2e"))
{
    // These back the program folder, XDG_CONFIG_HOME, HOME and XDG_DESKTOP_DIR that Program hands
    // the child.
    for (const char* d : { "program", "config", "home", "desktop" })
        fs::create_directories(Root + "/" + d);
}

Folders::~Folders()
{
    std::error_code ignored;
    fs::remove_all(Root, ignored);
}

std::string Value(const State& s, const std::string& key)
{
    const auto it = s.find(key);
    return it == s.end() ? std::string() : it->second;
}

size_t SoundFrames(const Program& p)
{
    std::error_code e;
    const auto size = std::filesystem::file_size(p.SoundFile(), e);
    // A frame is 4 bytes, two 16-bit channels; a file not yet created counts as 0 frames.
    return e ? 0 : static_cast<size_t>(size) / 4;
}

bool WaitSoundTime(const Program& p, std::chrono::milliseconds span)
{
    // Counted from the frames already written: 500ms adds 22050 frames. The wait allows ten times
    // the span plus 10s, all scaled.
    const size_t target = SoundFrames(p) + static_cast<size_t>(SoundRate * span.count() / 1000);
    return WaitUntil([&] { return SoundFrames(p) >= target; }, span * 10 + std::chrono::seconds(10));
}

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

// Every tab splits, keeping empty fields: "a\t\tb" gives "a", "", "b". A trailing tab gives a
// final empty item, and empty text gives no items.
std::vector<std::string> SplitTabs(const std::string& text)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        // When tab is npos, tab - start is huge and substr takes the rest of the text.
        items.push_back(text.substr(start, tab - start));
        if (tab == std::string::npos)
            return items;
        start = tab + 1;
    }
}

Program::Program(
    const Display& display, const Folders& folders, const std::string& name, const std::vector<std::string>& extraEnv)
    : FName(name)
    , FDir(folders.Root + "/run-" + name)
{
    fs::create_directories(FDir);
    FCommand = FDir + "/command";
    FStateFile = FDir + "/state";
    FSound = FDir + "/sound.raw";
    FLog = FDir + "/program.log";
    auto env = BaseEnv();
    env.insert(env.end(),
        { "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "SKERROW_PROGRAM_DIR=" + folders.Program(),
            "XDG_CONFIG_HOME=" + folders.Root + "/config", "HOME=" + folders.Root + "/home",
            "XDG_DESKTOP_DIR=" + folders.Desktop(), "SKERROW_COMMAND_FILE=" + FCommand,
            // Nothing leaves the machine: the maker's host is a closed loopback port and the
            // sample cameras written into a new list are this machine.
            "SKERROW_MAKER_HOST=127.0.0.1:9", "SKERROW_SAMPLE_CAMERAS=127.0.0.1;127.0.0.1;127.0.0.1",
            "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + FSound });
    for (const std::string& extra : extraEnv) {
        // The key keeps its '=', so "HOME=x" removes only HOME and not a variable such as HOMEDIR
        // before the new value is added.
        const std::string key = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        env.push_back(extra);
    }
    FProcess = std::make_unique<Process>(std::vector<std::string> { SKERROW_E2E_PROGRAM }, env, FLog);
}

Program::~Program()
{
    // A failing "Exit" must not end the test program; the process object stops it anyway.
    try {
        // Asks for a clean exit through the seam first and waits up to 10s; a throw from Command
        // is caught, so the destructor itself never throws.
        if (FProcess->Running()) {
            Command("Exit1");
            FProcess->Wait(10s);
        }
    } catch (const std::exception&) {
    }
    // Stop returns the stored status at once if the program already ended.
    const int status = FProcess->Stop();
    const std::string log = Log();
    // A sanitizer report fails the test even after a clean exit; a crash signal fails it unless it
    // is the one the test sent through Signal.
    if (!SanitizerReport(log).empty())
        ADD_FAILURE() << "run " << FName << ": the program's sanitizer reported an error\n" << SanitizerReport(log);
    else if (CrashSignal(status) && status != 128 + FSignalled)
        ADD_FAILURE() << "run " << FName << ": the program died of signal " << status - 128 << "\n" << log;
}

void Program::Signal(int signal)
{
    // Recorded so the destructor does not report the test's own signal as a crash.
    FSignalled = signal;
    FProcess->Signal(signal);
}

bool Program::Failed()
{
    // True only for a non-zero exit or a signal: -1 (still running) and 0 (clean exit) do not
    // count.
    return FProcess->Wait(0ms) > 0;
}

void Program::Command(const std::string& line)
{
    // The program removes the command file when it takes a line, so waiting for it to vanish keeps
    // lines from overwriting one another. The wait gives up early on a failed program; after 10s
    // the line is written anyway.
    WaitUntil([&] { return !fs::exists(FCommand) || Failed(); }, 10s);
    const std::string temp = FCommand + ".tmp";
    // Writing under a temporary name and renaming means the program never sees a half-written
    // line.
    WriteFile(temp, line + "\n");
    fs::rename(temp, FCommand);
}

State Program::Query()
{
    // A fresh numbered file per query (state1, state2, ...) keeps an answer left from an earlier
    // timed-out query from being read as this one's.
    const std::string path = FStateFile + std::to_string(++FQueries);
    Command("state " + path);
    State state;
    // Existence is checked again because the wait also ends on failure or timeout; both give an
    // empty state.
    if (!WaitUntil([&] { return fs::exists(path) || Failed(); }, 10s) || !fs::exists(path))
        return state;
    std::istringstream in(ReadFile(path));
    fs::remove(path);
    // Lines without '=' are skipped, a value keeps any later '=', and a repeated key keeps its
    // last value.
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

State Program::WaitForState(const std::function<bool(const State&)>& pred, std::chrono::milliseconds limit)
{
    State last;
    WaitUntil(
        [&] {
            // A program that has stopped running ends the wait at once with the last state read,
            // which may be empty.
            if (!Running())
                return true;
            last = Query();
            // An empty state, meaning no answer, never satisfies pred.
            return !last.empty() && pred(last);
        },
        limit);
    return last;
}

State Program::WaitForStatus(const std::string& status, std::chrono::milliseconds limit)
{
    return WaitForState([&](const State& s) { return s.count("status") && s.at("status") == status; }, limit);
}

std::string Program::Log() const
{
    return ReadFile(FLog);
}

// ---- What the tests look at --------------------------------------------------------------

QRect ViewRect(const State& state)
{
    const auto it = state.find("view");
    if (it == state.end())
        return {};
    // "10,20,300,200" gives QRect(10, 20, 300, 200). Any other field count gives an empty
    // rectangle, and a non-number reads as 0.
    const QStringList parts = QString::fromStdString(it->second).split(u',');
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

RedPixels FindRed(const QImage& image, const QRect& area)
{
    RedPixels red;
    // Clipped to the image, so every pixel() call lies inside it.
    const QRect r = area.intersected(image.rect());
    // The box starts inverted, so the first red pixel sets all four edges.
    int left = r.right() + 1, top = r.bottom() + 1, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Red means red at least 200 and green and blue at most 64 each.
            if (qRed(p) >= 200 && qGreen(p) <= 64 && qBlue(p) <= 64) {
                ++red.Count;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    if (red.Count)
        red.Bounds = QRect(QPoint(left, top), QPoint(right, bottom));
    return red;
}

SoundTrack SoundTrack::Read(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    SoundTrack t;
    // An odd trailing byte is dropped; only whole samples are copied.
    t.Samples.resize(bytes.size() / sizeof(int16_t));
    std::memcpy(t.Samples.data(), bytes.data(), t.Samples.size() * sizeof(int16_t));
    return t;
}

namespace
{

// The absolute sample level above which a frame counts as sound, on the 16-bit scale up to 32767.
constexpr int Floor = 300;

bool Loud(const SoundTrack& t, size_t frame)
{
    // Samples interleave left and right, so frame f is Samples[2f] and Samples[2f+1]; either
    // channel above the floor makes it loud.
    return std::abs(t.Samples[2 * frame]) > Floor || std::abs(t.Samples[2 * frame + 1]) > Floor;
}

} // namespace

long SoundTrack::FirstLoud(size_t from) const
{
    for (size_t f = from; f < Frames(); ++f)
        if (Loud(*this, f))
            return static_cast<long>(f);
    return -1;
}

long SoundTrack::LastLoud(size_t from) const
{
    // Counts down and tests f - 1, so the unsigned index never drops below from; from 0 still
    // reaches frame 0.
    for (size_t f = Frames(); f > from; --f)
        if (Loud(*this, f - 1))
            return static_cast<long>(f - 1);
    return -1;
}

void WriteTone(const std::string& path, std::chrono::milliseconds length)
{
    // 44100 frames per second: 250ms gives 11025 frames and 44100 data bytes.
    const uint32_t frames = static_cast<uint32_t>(SoundRate * length.count() / 1000);
    const uint32_t dataBytes = frames * 4;
    std::string out;
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    // A 44-byte WAV header. The RIFF size is the 36 header bytes after it plus the data, followed
    // by a 16-byte fmt chunk: PCM, 2 channels, byte rate of SoundRate times 4, block align 4, 16
    // bits.
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(SoundRate);
    u32(SoundRate * 4);
    u16(4);
    u16(16);
    out += "data";
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // A square wave: loud from the first sample on, so its start is exact.
        const int16_t v = (i / 25) % 2 ? 12000 : -12000;
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v));
    }
    WriteFile(path, out);
}

QImage DecodeJpeg(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sub = 0, colours = 0;
    QImage image;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header gives the size first; a failed header, a zero size or a failed decode leaves the
    // image null.
    if (tjDecompressHeader3(handle, data, bytes.size(), &w, &h, &sub, &colours) == 0 && w > 0 && h > 0) {
        QImage decoded(w, h, QImage::Format_RGB888);
        // The row pitch passed is bytesPerLine rather than w * 3, because QImage may pad each row.
        if (tjDecompress2(
                handle, data, bytes.size(), decoded.bits(), w, static_cast<int>(decoded.bytesPerLine()), h, TJPF_RGB, 0)
            == 0)
            image = decoded;
    }
    // The handle is freed on every path.
    tjDestroy(handle);
    return image;
}

std::string ShotPath(const std::string& name)
{
    // The folder is created on each call if it is missing.
    fs::create_directories(SKERROW_E2E_SHOTS);
    return std::string(SKERROW_E2E_SHOTS) + "/" + name + ".png";
}

} // namespace e2e
