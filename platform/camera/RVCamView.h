#pragma once
// The camera view: shows the frames of its video source scaled to its client area,
// keeping their aspect ratio. It keeps the latest frame unscaled under its own
// frame lock; each paint copies it into VideoFrame, raises OnPaint (UI thread,
// inside the frame lock, only once a frame has arrived) and then draws VideoFrame
// unless the handler cleared CanDrawFrame. Frames ask for at most one pending
// repaint, so a fast camera costs one paint per shown frame at most.

#include "platform/camera/CameraOutput.h"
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

    TRVCamPaintEvent OnPaint;

    // True once a frame has arrived.
    bool HasFrame() const;
    // Any thread (the camera's worker): the frame to show next.
    void ShowFrame(std::shared_ptr<const TRVMBitmap> frame) override;

    // Where the picture lands in a client area of the given size.
    static QRect PictureRect(const QSize& picture, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::mutex FFrameLock;
    std::shared_ptr<const TRVMBitmap> FFrame;
    TRVVideoFrame FVideoFrame;
    std::atomic<bool> FRepaintPending { false };
    TUiWake FRepaint;
    QPointer<TRVCamera> FSource;
    std::shared_ptr<TCameraOutput> FOutput;
};
