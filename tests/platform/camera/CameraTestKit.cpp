/*
 * Counts this process's threads and runs child programs for the tests. Child forks and execs a
 * program with its standard input and output on pipes, ReadLine hands out its output a line at a
 * time within a deadline, and Wait reaps it within a bounded time. The destructor closes the input
 * before waiting so that a child reading to end of input can stop, then kills one that does not.
 */
#include "tests/platform/camera/CameraTestKit.h"

#include <filesystem>

namespace camtest
{

int ThreadCount()
{
    int n = 0;
    // On Linux each entry under /proc/self/task is one thread.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace camtest

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace camtest
{

Child::Child(const std::vector<std::string>& argv)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0)
        return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execvp(args[0], args.data());
        // Reached only when exec failed, so Wait reports exit code 127.
        _exit(127);
    }
    close(in[0]);
    // The parent closes the child's ends of the pipes so that a read sees end of file once the
    // child exits.
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
}

Child::~Child()
{
    if (FIn >= 0)
        close(FIn);
    if (FPid > 0 && Wait(std::chrono::seconds(5)) < 0) {
        kill(FPid, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
    if (FOut >= 0)
        close(FOut);
}

bool Child::ReadLine(std::string& line, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A line already buffered is returned first. One read of up to 256 bytes may bring several
        // lines: for example PORT 8554, a newline and x yields the line PORT 8554 and leaves x
        // buffered for later.
        const size_t nl = FBuffer.find('\n');
        if (nl != std::string::npos) {
            line = FBuffer.substr(0, nl);
            FBuffer.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || FOut < 0)
            return false;
        pollfd p { FOut, POLLIN, 0 };
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[256];
        const ssize_t n = read(FOut, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        FBuffer.append(chunk, static_cast<size_t>(n));
    }
}

int Child::Wait(std::chrono::milliseconds limit)
{
    if (FPid <= 0)
        return FStatus;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            // A child ended by a signal reports 128. Setting FPid to -1 makes later calls return
            // this cached code.
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return FStatus;
        }
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace camtest
