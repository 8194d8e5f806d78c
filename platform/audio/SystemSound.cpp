/*
 * Plays a file through an external program as one process-wide player guarded by a mutex. Play
 * stops any earlier child, looks for "paplay" and then "aplay" on absolute PATH entries, and
 * starts it with posix_spawn, stdin from /dev/null, no blocked signals and every signal at its
 * default action. Stopping sends SIGTERM, polls for up to about 100 ms, then sends SIGKILL and
 * reaps the child.
 */
#include "platform/audio/SystemSound.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

// Passed to posix_spawn so the player gets this process's environment.
extern char** environ;

namespace audio
{

namespace
{

// Empty PATH entries would mean the current folder; a sound player is never taken from there.
std::string findOnPath(const char* name)
{
    const char* path = ::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The `<=` also visits the entry after the last colon: "/usr/bin:" yields "/usr/bin" and then
    // an empty entry, which is skipped; start then passes the end.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // Relative entries are skipped as well as empty ones.
        if (dir.empty() || dir[0] != '/')
            continue;
        std::string candidate = dir + "/" + name;
        struct stat st {
        };
        // The candidate must be a regular file this process may execute.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // An empty result means neither player was found, and Play does nothing.
    return {};
}

class TPlayer
{
public:
    // Ends a player still running when the process exits.
    ~TPlayer() { StopChild(); }

    void Play(const QString& fileName)
    {
        // The lock is held through stop and start, so two concurrent calls cannot leave two
        // players running.
        std::lock_guard lock(FMutex);
        StopChild();
        std::string program = findOnPath("paplay");
        if (program.empty())
            program = findOnPath("aplay");
        if (program.empty())
            return;
        // The name goes in the local 8-bit encoding Qt uses for file names.
        const std::string file = QFile::encodeName(fileName).toStdString();
        // "--" keeps a file name that starts with "-" from being read as an option.
        const char* argv[] = { program.c_str(), "--", file.c_str(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The player reads nothing from this process's stdin.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigfillset(&defaults);
        // An empty mask and default actions for every signal make the player react to SIGTERM even
        // if this process blocks or ignores it.
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        // posix_spawn runs the exact path found above, not a second PATH search; if it fails,
        // FChild stays 0.
        if (::posix_spawn(&pid, program.c_str(), &actions, &attr, const_cast<char* const*>(argv), environ) == 0)
            FChild = pid;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }

    void Stop()
    {
        std::lock_guard lock(FMutex);
        StopChild();
    }

private:
    // With FMutex held (or from the destructor).
    void StopChild()
    {
        if (FChild <= 0)
            return;
        const pid_t pid = FChild;
        FChild = 0;
        // The child already exited: it is reaped and nothing is sent.
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::kill(pid, SIGTERM);
        // A player ends at once on SIGTERM; one that does not is killed.
        for (int i = 0; i < 50; ++i) {
            // A non-zero result is either the reaped child or an error such as no such child; both
            // end the wait.
            if (::waitpid(pid, nullptr, WNOHANG) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGKILL);
        // Blocks until the killed child is reaped, retrying when a signal interrupts the wait.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }

    std::mutex FMutex;
    pid_t FChild = 0;
};

TPlayer& player()
{
    // Built on first use; its destructor stops any player still running at exit.
    static TPlayer p;
    return p;
}

} // namespace

void PlaySystemSound(const QString& fileName)
{
    player().Play(fileName);
}

void StopSystemSound()
{
    player().Stop();
}

} // namespace audio
