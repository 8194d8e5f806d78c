#pragma once
// Wakes the user-interface thread from any thread: Wake() writes to an eventfd that a
// socket notifier on the UI thread watches, and the handler runs there. Nothing but
// the file descriptor crosses threads, which every thread checker understands.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TUiWake
{
public:
    // Made on the UI thread; handler runs there after one or more Wake() calls.
    explicit TUiWake(std::function<void()> handler);
    ~TUiWake();
    TUiWake(const TUiWake&) = delete;
    TUiWake& operator=(const TUiWake&) = delete;

    void Wake();

private:
    int FFd;
    QSocketNotifier* FNotifier;
    std::function<void()> FHandler;
};
