/*
 * Runs one thread per worker and lets other threads stop it or wait for it through the shared hub.
 * Each change of the abort or finished flag is made under the hub's mutex and followed by
 * notify_all. That way a Sleep or WaitFinished on any worker of the hub rechecks its condition at
 * once.
 */
#include "platform/camera/CameraWorker.h"

#include "platform/camera/UiCallQueue.h"

#include <algorithm>

namespace
{
// The worker whose body runs on this thread; CurrentAborted reads it.
thread_local const TCameraWorker* tCurrent = nullptr;
}

TCameraWorker::TCameraWorker(std::shared_ptr<TWorkerHub> hub)
    : FHub(std::move(hub))
{
}

TCameraWorker::~TCameraWorker()
{
    // The destructor asks for a stop and then joins, so it waits until the body notices Aborted
    // and returns.
    Abort();
    Join();
}

void TCameraWorker::Start(std::function<void(TCameraWorker&)> body)
{
    FThread = std::thread([this, body = std::move(body)] {
        tCurrent = this;
        body(*this);
        tCurrent = nullptr;
        {
            std::lock_guard lock(FHub->Mutex);
            // The flag is set under the mutex, so a waiter cannot test Finished and then miss the
            // notify.
            FFinished.store(true, std::memory_order_release);
            FHub->Changed.notify_all();
        }
        FHub->Queue.Wake();
    });
}

bool TCameraWorker::CurrentAborted()
{
    return tCurrent && tCurrent->Aborted();
}

void TCameraWorker::Abort()
{
    std::lock_guard lock(FHub->Mutex);
    FAborted.store(true, std::memory_order_release);
    FHub->Changed.notify_all();
}

void TCameraWorker::Join()
{
    if (FThread.joinable())
        FThread.join();
}

bool TCameraWorker::Sleep(std::chrono::milliseconds time)
{
    // Short system-clock waits measured against the steady clock: a jump of the wall
    // clock cannot stretch the sleep, and the thread checker sees every wait.
    const auto end = std::chrono::steady_clock::now() + time;
    std::unique_lock lock(FHub->Mutex);
    for (;;) {
        if (Aborted())
            return false;
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        const auto step = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50));
        FHub->Changed.wait_until(lock, std::chrono::system_clock::now() + step);
    }
}

bool TCameraWorker::WaitFinished(const TCameraWorker& other)
{
    std::unique_lock lock(FHub->Mutex);
    FHub->Changed.wait(lock, [&] { return Aborted() || other.Finished(); });
    return !Aborted();
}
