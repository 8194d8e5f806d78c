#pragma once
// Where a camera's frames end up after the frame event: the last picture (for the
// snapshot) and the views that show it. Frames are shared, never changed once here.

#include "platform/camera/RVMBitmap.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What shows a camera's frames: a view.
class TFrameSink
{
public:
    // The camera's worker thread: the frame to show next, shared and never changed.
    virtual void ShowFrame(std::shared_ptr<const TRVMBitmap> frame) = 0;
    // The camera's worker thread, while a frame is being decoded: its rows from the top up
    // to rows are final (0: a new frame begins in that buffer). The view may start on them
    // while they are fresh in the cache.
    virtual void FrameRows(const TRVMBitmap& frame, int32_t rows) = 0;

protected:
    ~TFrameSink() = default;
};

class TCameraOutput
{
public:
    // Worker thread: the frame becomes the last picture and goes to every view.
    void Publish(const std::shared_ptr<const TRVMBitmap>& frame);
    // Worker thread: how far the frame being decoded is, for every view.
    void FrameRows(const TRVMBitmap& frame, int32_t rows);
    // An owned copy of the last picture; an empty picture before the first.
    std::unique_ptr<TRVMBitmap> Snapshot() const;

    void Attach(TFrameSink* view);
    // Returns once no frame is being handed to the view any more.
    void Detach(TFrameSink* view);
    std::vector<TFrameSink*> Views() const;

private:
    mutable std::mutex FMutex; // the last picture's
    std::shared_ptr<const TRVMBitmap> FLast;
    mutable std::mutex FViewsMutex; // taken before any view's frame lock
    std::vector<TFrameSink*> FViews;
};
