#include "platform/camera/RVCamView.h"

#include "platform/camera/CameraOutput.h"
#include "platform/camera/RVCamera.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

TRVCamView::TRVCamView(QWidget* parent)
    : QWidget(parent)
    , FRepaint([this] { update(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRVCamView::~TRVCamView()
{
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
    return FSource.data();
}

bool TRVCamView::HasFrame() const
{
    std::lock_guard lock(FFrameLock);
    return FFrame != nullptr;
}

void TRVCamView::ShowFrame(std::shared_ptr<const TRVMBitmap> frame)
{
    {
        std::lock_guard lock(FFrameLock);
        FFrame = std::move(frame);
    }
    if (!FRepaintPending.exchange(true))
        FRepaint.Wake();
}

QRect TRVCamView::PictureRect(const QSize& picture, const QRect& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
        fitted.width(), fitted.height());
}

void TRVCamView::paintEvent(QPaintEvent*)
{
    FRepaintPending.store(false);
    QPainter painter(this);
    std::lock_guard lock(FFrameLock);
    if (!FFrame) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    FVideoFrame.AssignFrame(*FFrame);
    bool canDraw = true;
    if (OnPaint)
        OnPaint(this, &FVideoFrame, &painter, canDraw);
    if (!canDraw)
        return;
    const TRVMBitmap& picture = FVideoFrame.Picture();
    const QRect target = PictureRect(QSize(picture.Width(), picture.Height()), rect());
    const QRegion around = QRegion(rect()) - QRegion(target);
    for (const QRect& r : around)
        painter.fillRect(r, Qt::black);
    if (target.isEmpty())
        return;
    // BGRA bytes are Qt's RGB32 on a little-endian machine; the image only borrows them.
    const QImage image(picture.Data(), picture.Width(), picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < picture.Width());
    painter.drawImage(target, image);
}
