/*
 * A Qt widget fed frames on the camera's worker thread. Each frame is scaled into a back picture,
 * which is swapped under FShownLock with the front picture that a paint draws, and then the
 * user-interface thread is woken for a repaint. FrameRows lets scaling run during the decoding: a
 * call with rows 0 names the frame, the next call begins the scaler at the target size, and later
 * calls add rows. ShowFrame finishes that scaling when the same frame arrives complete and the
 * hook kept its base; otherwise it scales the whole frame. The area size lives in atomics that the
 * user-interface thread writes and the worker reads.
 */
#include "platform/camera/RVCamView.h"

#include "platform/camera/CameraOutput.h"
#include "platform/camera/FrameScale.h"
#include "platform/camera/RVCamera.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

TRVCamView::TRVCamView(QWidget* parent)
    : QWidget(parent)
    , FAreaWidth(width())
    , FAreaHeight(height())
    , FRepaint([this] { RepaintPicture(); })
{
    // Qt does not clear the background first; paintEvent fills the margins black itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRVCamView::~TRVCamView()
{
    // Detached so that the output no longer calls this view once it is destroyed.
    if (FOutput)
        FOutput->Detach(this);
}

void TRVCamView::SetVideoSource(TRVCamera* camera)
{
    if (FOutput)
        FOutput->Detach(this);
    FSource = camera;
    FOutput = camera ? camera->Output() : nullptr;
    if (FOutput)
        FOutput->Attach(this);
}

TRVCamera* TRVCamView::VideoSource() const
{
    // FSource is a QPointer, so this returns nullptr once the camera has been destroyed.
    return FSource.data();
}

bool TRVCamView::HasFrame() const
{
    return FHasFrame.load(std::memory_order_acquire);
}

QRect TRVCamView::TargetRect(const TRVMBitmap& frame) const
{
    return PictureRect(QSize(frame.Width(), frame.Height()),
        QRect(0, 0, FAreaWidth.load(std::memory_order_relaxed), FAreaHeight.load(std::memory_order_relaxed)));
}

void TRVCamView::FrameRows(const TRVMBitmap& frame, int32_t rows)
{
    std::lock_guard lock(FFrameLock);
    if (rows == 0) {
        FEarlyFrame = &frame;
        FEarlyStarted = false;
        return;
    }
    if (&frame != FEarlyFrame)
        return;
    if (!FEarlyStarted) {
        const QRect target = TargetRect(frame);
        // Early scaling only shrinks: an empty target, or one larger than the frame in either
        // direction, clears FEarlyFrame, so later rows are ignored and ShowFrame scales the whole
        // frame.
        if (target.isEmpty() || target.width() > frame.Width() || target.height() > frame.Height()) {
            FEarlyFrame = nullptr;
            return;
        }
        FScaler.Begin(frame.Width(), frame.Height(), target.width(), target.height(), FBack.Picture);
        FEarlyStarted = true;
    }
    FScaler.Rows(frame, rows, FBack.Picture);
}

void TRVCamView::ShowFrame(std::shared_ptr<const TRVMBitmap> frame)
{
    if (!frame)
        return;
    {
        std::lock_guard lock(FFrameLock);
        // Scaled while it was decoded: only what the hook draws is left to add.
        const bool early = FEarlyStarted && FEarlyFrame == frame.get() && FScaler.Complete();
        FEarlyFrame = nullptr;
        FEarlyStarted = false;
        const TRVMBitmap* const shared = frame.get();
        FVideoFrame.ShareFrame(std::move(frame));
        bool canDraw = true;
        if (OnPaint) {
            try {
                OnPaint(this, &FVideoFrame, nullptr, canDraw);
            } catch (...) {
                // The lock is released on return, and FShown is left as it was, so the previous
                // picture stays on screen.
                return; // a frame the hook failed on is not shown
            }
        }
        const TRVMBitmap& base = FVideoFrame.Base();
        FBack.FrameWidth = base.Width();
        FBack.FrameHeight = base.Height();
        FBack.Draw = canDraw;
        if (canDraw) {
            // Scaled once, on this thread, while the frame is fresh in the cache; the paint only copies.
            const QRect target = TargetRect(base);
            // Finished early only when the hook left the shared frame as the base and the target
            // still has the size the scaler began with; a resize since Begin changes it.
            if (early && &base == shared && FBack.Picture.Width() == target.width()
                && FBack.Picture.Height() == target.height())
                FScaler.Finish(base, FVideoFrame.Drawn(), FBack.Picture);
            else
                FScaler.ScaleDown(base, FVideoFrame.Drawn(), target.width(), target.height(), FBack.Picture);
        }
        std::lock_guard shown(FShownLock);
        // FShown takes the new picture, and FBack keeps the old one for the next frame. FShownLock
        // is taken only inside FFrameLock.
        std::swap(FBack, FShown);
    }
    FHasFrame.store(true, std::memory_order_release);
    // Only the first frame since the last paint wakes the user-interface thread; later ones find
    // the flag already set.
    if (!FRepaintPending.exchange(true))
        FRepaint.Wake();
}

QRect TRVCamView::PictureRect(const QSize& picture, const QRect& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // A 1920 x 1080 picture in an 800 x 600 area becomes 800 x 450, placed at y = 75.
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
        fitted.width(), fitted.height());
}

void TRVCamView::resizeEvent(QResizeEvent* event)
{
    FAreaWidth.store(event->size().width(), std::memory_order_relaxed);
    FAreaHeight.store(event->size().height(), std::memory_order_relaxed);
    QWidget::resizeEvent(event);
}

void TRVCamView::RepaintPicture()
{
    QRect target;
    {
        std::lock_guard lock(FShownLock);
        if (FShown.Draw && FShown.FrameWidth > 0 && FShown.FrameHeight > 0)
            target = PictureRect(QSize(FShown.FrameWidth, FShown.FrameHeight), rect());
    }
    // From frame to frame only the picture changes; its margins stay as they were painted.
    if (!target.isEmpty() && target == FPaintedTarget)
        update(target);
    else
        update();
}

void TRVCamView::paintEvent(QPaintEvent* event)
{
    // Cleared before painting, so a frame swapped in during this paint asks for another.
    FRepaintPending.store(false);
    // A view painted before it was ever shown learns its size here.
    FAreaWidth.store(width(), std::memory_order_relaxed);
    FAreaHeight.store(height(), std::memory_order_relaxed);
    QPainter painter(this);
    std::lock_guard lock(FShownLock);
    if (FShown.FrameWidth == 0 || FShown.FrameHeight == 0) {
        FPaintedTarget = QRect();
        if (!HasFrame())
            painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!FShown.Draw) {
        FPaintedTarget = QRect();
        return;
    }
    const TRVMBitmap& picture = FShown.Picture;
    const QRect target = PictureRect(QSize(FShown.FrameWidth, FShown.FrameHeight), rect());
    const QRegion around = (QRegion(rect()) - QRegion(target)) & event->region();
    for (const QRect& r : around)
        painter.fillRect(r, Qt::black);
    // The place is recorded only when this paint covered the whole widget; after a partial paint,
    // a moved picture asks for a full update.
    if ((QRegion(rect()) - event->region()).isEmpty())
        FPaintedTarget = target;
    else if (target != FPaintedTarget)
        update(); // the picture moved: margins outside this paint are stale
    if (target.isEmpty() || picture.Empty())
        return;
    // BGRA bytes are Qt's RGB32 on a little-endian machine; the image only borrows them.
    const QImage image(picture.Data(), picture.Width(), picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    if (target.size() == image.size()) {
        painter.drawImage(target.topLeft(), image);
        return;
    }
    // Made for another size (the view was resized since): scaled here until the next frame.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < picture.Width());
    painter.drawImage(target, image);
}
