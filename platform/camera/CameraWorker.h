#pragma once
// One thread of the camera component (a stream or a search) with its stop request.
// The workers of one camera share a hub, so a stop wakes every wait at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TUiCallQueue;

struct TWorkerHub {
    explicit TWorkerHub(TUiCallQueue& queue)
        : Queue(queue)
    {
    }
    TUiCallQueue& Queue;
    std::mutex Mutex;
    std::condition_variable Changed;
};

class TCameraWorker
{
public:
    explicit TCameraWorker(std::shared_ptr<TWorkerHub> hub);
    ~TCameraWorker();
    TCameraWorker(const TCameraWorker&) = delete;
    TCameraWorker& operator=(const TCameraWorker&) = delete;

    void Start(std::function<void(TCameraWorker&)> body);
    // Any thread: asks the worker to stop; returns at once.
    void Abort();
    bool Aborted() const { return FAborted.load(std::memory_order_acquire); }
    // Whether the worker running on the calling thread was asked to stop; false on
    // every thread that is no worker's.
    static bool CurrentAborted();
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    void Join();

    // Worker thread: sleeps for the time or until stopped; false when stopped.
    bool Sleep(std::chrono::milliseconds time);
    // Worker thread: waits until the other worker has finished; false when stopped first.
    bool WaitFinished(const TCameraWorker& other);

private:
    std::shared_ptr<TWorkerHub> FHub;
    std::atomic<bool> FAborted { false };
    std::atomic<bool> FFinished { false };
    std::thread FThread;
};
