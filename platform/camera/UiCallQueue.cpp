#include "platform/camera/UiCallQueue.h"

#include "platform/ui/Dialogs.h"

#include <chrono>

TUiCallQueue::TUiCallQueue()
    : FWake([this] { RunPending(); })
{
}

bool TUiCallQueue::Call(std::function<void()> call)
{
    auto item = std::make_shared<Item>();
    item->Call = std::move(call);
    {
        std::lock_guard lock(FMutex);
        if (FClosed)
            return false;
        FItems.push_back(item);
        FChanged.notify_all();
    }
    // The queue is destroyed only after Close(), so the wake-up never outlives it.
    FWake.Wake();
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return item->Done; });
    return item->Ran;
}

void TUiCallQueue::RunPending()
{
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard lock(FMutex);
            if (FItems.empty())
                return;
            item = FItems.front();
            FItems.pop_front();
        }
        ui::SafeCall(item->Call);
        std::lock_guard lock(FMutex);
        item->Ran = true;
        item->Done = true;
        FChanged.notify_all();
    }
}

void TUiCallQueue::Wait(const std::function<bool()>& done)
{
    for (;;) {
        RunPending();
        std::unique_lock lock(FMutex);
        if (done())
            return;
        // The time-out only guards against a missed wake-up; calls and ends notify.
        // The system clock only bounds this guard; a steady-clock wait is not seen by
        // the thread checker, which then loses track of the lock.
        FChanged.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(200),
            [&] { return !FItems.empty() || done(); });
        if (FItems.empty() && done())
            return;
    }
}

void TUiCallQueue::Wake()
{
    std::lock_guard lock(FMutex);
    FChanged.notify_all();
}

void TUiCallQueue::Close()
{
    std::lock_guard lock(FMutex);
    FClosed = true;
    for (auto& item : FItems)
        item->Done = true;
    FItems.clear();
    FChanged.notify_all();
}
