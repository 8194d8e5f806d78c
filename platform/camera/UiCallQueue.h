#pragma once
// Calls that worker threads hand to the user-interface thread and wait for, like a
// synchronized call: the worker blocks until the call has run (or was dropped).
// The UI thread runs them from its event loop, or from Wait() while it blocks.

#include "platform/camera/UiWake.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TUiCallQueue
{
public:
    // Made on the UI thread, whose event loop then runs the queued calls.
    TUiCallQueue();
    TUiCallQueue(const TUiCallQueue&) = delete;
    TUiCallQueue& operator=(const TUiCallQueue&) = delete;

    // Worker thread: runs call on the UI thread and returns once it has run.
    // Returns false when the queue was closed and the call did not run.
    bool Call(std::function<void()> call);

    // UI thread: runs every call queued so far (and those they queue meanwhile).
    void RunPending();

    // UI thread: runs queued calls, and nothing else, until done() holds.
    // done() is evaluated under the queue's lock; Wake() re-evaluates it.
    void Wait(const std::function<bool()>& done);
    void Wake();

    // Drops the queued calls and every later one; their workers go on at once.
    void Close();

private:
    struct Item {
        std::function<void()> Call;
        bool Done = false;
        bool Ran = false;
    };

    TUiWake FWake;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<Item>> FItems;
    bool FClosed = false;
};
