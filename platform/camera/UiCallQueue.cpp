#include "platform/camera/UiCallQueue.h"

#include "platform/ui/Dialogs.h"

#include <QMetaObject>

#include <chrono>

void TUiCallTarget::Run()
{
    FQueue.RunPending();
}

TUiCallQueue::TUiCallQueue()
    : FTarget(*this)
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
    // The target dies only after Close(), and a call queued to a dead object is discarded.
    QMetaObject::invokeMethod(&FTarget, "Run", Qt::QueuedConnection);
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
        FChanged.wait_for(lock, std::chrono::milliseconds(200), [&] { return !FItems.empty() || done(); });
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
