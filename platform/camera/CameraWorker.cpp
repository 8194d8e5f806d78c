#include "platform/camera/CameraWorker.h"

#include "platform/camera/UiCallQueue.h"

TCameraWorker::TCameraWorker(std::shared_ptr<TWorkerHub> hub)
    : FHub(std::move(hub))
{
}

TCameraWorker::~TCameraWorker()
{
    Abort();
    Join();
}

void TCameraWorker::Start(std::function<void(TCameraWorker&)> body)
{
    FThread = std::thread([this, body = std::move(body)] {
        body(*this);
        {
            std::lock_guard lock(FHub->Mutex);
            FFinished.store(true, std::memory_order_release);
            FHub->Changed.notify_all();
        }
        FHub->Queue.Wake();
    });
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
    std::unique_lock lock(FHub->Mutex);
    return !FHub->Changed.wait_for(lock, time, [this] { return Aborted(); });
}

bool TCameraWorker::WaitFinished(const TCameraWorker& other)
{
    std::unique_lock lock(FHub->Mutex);
    FHub->Changed.wait(lock, [&] { return Aborted() || other.Finished(); });
    return !Aborted();
}
