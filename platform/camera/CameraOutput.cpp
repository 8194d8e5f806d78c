/*
 * Holds the last published frame under FMutex and the attached views under FViewsMutex, so
 * Snapshot copies a frame without waiting on any view. Publish stores the frame and then hands it
 * to each view while holding FViewsMutex; Detach takes that same lock, so it cannot return in the
 * middle of a hand-off.
 */
#include "platform/camera/CameraOutput.h"

#include <algorithm>

void TCameraOutput::Publish(const std::shared_ptr<const TRVMBitmap>& frame)
{
    {
        std::lock_guard lock(FMutex);
        FLast = frame;
    }
    // The views make the frame ready here; a snapshot meanwhile does not wait for them.
    std::lock_guard lock(FViewsMutex);
    for (TFrameSink* view : FViews)
        view->ShowFrame(frame);
}

void TCameraOutput::FrameRows(const TRVMBitmap& frame, int32_t rows)
{
    std::lock_guard lock(FViewsMutex);
    for (TFrameSink* view : FViews)
        view->FrameRows(frame, rows);
}

std::unique_ptr<TRVMBitmap> TCameraOutput::Snapshot() const
{
    std::shared_ptr<const TRVMBitmap> last;
    {
        std::lock_guard lock(FMutex);
        last = FLast;
    }
    auto copy = std::make_unique<TRVMBitmap>();
    if (last)
        copy->Assign(*last);
    return copy;
}

void TCameraOutput::Attach(TFrameSink* view)
{
    std::lock_guard lock(FViewsMutex);
    // A view attached twice stays listed once, so it gets each frame once.
    if (std::find(FViews.begin(), FViews.end(), view) == FViews.end())
        FViews.push_back(view);
}

void TCameraOutput::Detach(TFrameSink* view)
{
    std::lock_guard lock(FViewsMutex);
    FViews.erase(std::remove(FViews.begin(), FViews.end(), view), FViews.end());
}

std::vector<TFrameSink*> TCameraOutput::Views() const
{
    std::lock_guard lock(FViewsMutex);
    return FViews;
}
