/*
 * Wakes the UI thread through an eventfd. The constructor opens the descriptor and a read notifier
 * on it. Wake() adds one to the counter from any thread, and the notifier's slot drains the
 * counter and runs the handler.
 */
#include "platform/camera/UiWake.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

TUiWake::TUiWake(std::function<void()> handler)
    : FFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , FNotifier(nullptr)
    , FHandler(std::move(handler))
{
    if (FFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] {
        uint64_t count = 0;
        // One read returns the summed count and resets it to zero, so several Wake() calls give
        // one handler run. A failed non-blocking read runs nothing.
        if (::read(FFd, &count, sizeof count) == sizeof count)
            FHandler();
    });
}

TUiWake::~TUiWake()
{
    delete FNotifier;
    ::close(FFd);
}

void TUiWake::Wake()
{
    const uint64_t one = 1;
    // The write's result is ignored. A wake that is still pending already guarantees a handler
    // run.
    [[maybe_unused]] const ssize_t written = ::write(FFd, &one, sizeof one);
}
