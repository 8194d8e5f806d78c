#pragma once
// The camera view: shows the frames of its video source scaled to its client area,
// keeping their aspect ratio.
//
// Each frame is made ready on the camera's worker thread as it arrives: under the
// view's frame lock the view hands it (shared, not copied) to OnPaint as VideoFrame at
// the camera's own resolution, then scales the frame with what the hook drew on it
// once, into a picture of the size it takes on screen, unless the handler cleared
// CanDrawFrame. OnPaint runs once per frame, only once a frame has arrived, with no
// canvas (ACanvas is nullptr); what it throws drops that frame. A paint on the
// user-interface thread only draws the picture made last, and frames ask for at most
// one pending repaint, so a fast camera costs one paint per shown frame at most.

#include "platform/camera/CameraOutput.h"
#include "platform/camera/FrameScale.h"
#include "platform/camera/RVCameraTypes.h"
#include "platform/camera/RVMBitmap.h"
#include "platform/camera/RVVideoFrame.h"
#include "platform/camera/UiWake.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class TRVCamera;

class TRVCamView : public QWidget, public TFrameSink
{
    Q_OBJECT

public:
    explicit TRVCamView(QWidget* parent = nullptr);
    ~TRVCamView() override;

    // The camera whose frames this view shows; nullptr shows nothing new.
    void SetVideoSource(TRVCamera* camera);
    TRVCamera* VideoSource() const;

    // Set before the view gets a source or a frame.
    TRVCamPaintEvent OnPaint;

    // True once a frame has arrived.
    bool HasFrame() const;
    // Any thread (the camera's worker): the frame to show next; the hook runs here.
    void ShowFrame(std::shared_ptr<const TRVMBitmap> frame) override;
    // The camera's worker: a frame being decoded, scaled row by row as its rows are made.
    void FrameRows(const TRVMBitmap& frame, int32_t rows) override;

    // Where the picture lands in a client area of the given size.
    static QRect PictureRect(const QSize& picture, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where a frame lands in the client area as it is now.
    QRect TargetRect(const TRVMBitmap& frame) const;
    // User-interface thread, once a new picture is ready: asks for its repaint.
    void RepaintPicture();

    // The picture made from the last frame, as the paint draws it.
    struct TShown {
        TRVMBitmap Picture; // already at its size on screen, or the frame's own
        int32_t FrameWidth = 0;
        int32_t FrameHeight = 0;
        bool Draw = false;
    };

    mutable std::mutex FFrameLock; // held while a frame is made ready
    TRVVideoFrame FVideoFrame;
    TFrameScaler FScaler;
    // The frame being scaled as it is decoded, into FBack.Picture; nullptr when none.
    const TRVMBitmap* FEarlyFrame = nullptr;
    bool FEarlyStarted = false;
    TShown FBack;
    mutable std::mutex FShownLock; // held briefly by the worker and by a paint
    TShown FShown;
    std::atomic<bool> FHasFrame { false };
    std::atomic<int> FAreaWidth;
    std::atomic<int> FAreaHeight;
    std::atomic<bool> FRepaintPending { false };
    TUiWake FRepaint;
    // User-interface thread: where the picture was when its margins were last painted whole.
    QRect FPaintedTarget;
    QPointer<TRVCamera> FSource;
    std::shared_ptr<TCameraOutput> FOutput;
};
