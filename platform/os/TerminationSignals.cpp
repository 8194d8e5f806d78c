/*
 * Turns termination signals into a callback on the event loop through a pipe: the handler writes
 * the signal's byte into the write end, a QSocketNotifier on the read end calls Drain, and Drain
 * empties the pipe and calls the callback once. PipeFds and Previous are process-wide, so one
 * instance may exist at a time; the destructor restores the earlier actions before closing the
 * pipe and resets the descriptors so another instance can be made.
 */
#include "platform/os/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace os
{

namespace
{

constexpr std::array<int, 3> Handled { SIGTERM, SIGINT, SIGHUP };

// The one pipe the handler writes into: only write(2) is safe inside a signal handler.
int PipeFds[2] = { -1, -1 };
struct sigaction Previous[Handled.size()];

extern "C" void onTerminationSignal(int signal)
{
    // Saved and restored because write may change errno under code the signal interrupted.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(PipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , FOnSignal(std::move(onSignal))
{
    // An open read end marks a live instance.
    if (PipeFds[0] >= 0)
        throw std::logic_error("the termination signals are handled once per process");
    // Non-blocking, so the handler never blocks on a full pipe and Drain's read loop ends when the
    // pipe is empty.
    if (::pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("Cannot create the signal pipe");
    FNotifier = new QSocketNotifier(PipeFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {
    };
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &action, &Previous[i]);
}

TTerminationSignals::~TTerminationSignals()
{
    // Restored first, so the handler never writes into a closed descriptor.
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &Previous[i], nullptr);
    delete FNotifier;
    ::close(PipeFds[0]);
    ::close(PipeFds[1]);
    PipeFds[0] = PipeFds[1] = -1;
}

void TTerminationSignals::Drain()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    bool any = false;
    // Several signals drained in one call give one callback.
    while ((got = ::read(PipeFds[0], bytes, sizeof bytes)) > 0)
        any = true;
    if (any && FOnSignal)
        FOnSignal();
}

} // namespace os
