// The about box's falling characters: the window's surface and the steps that draw on it.

#include "about/about.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <random>

namespace
{

const TMatrixRandom& matrixRandom()
{
    static const TMatrixRandom random = SeededMatrixRandom(std::random_device {}());
    return random;
}

// Draws the steps onto the window's surface, clipped to what the panels leave visible.
class TImageSurface : public TMatrixSurface
{
public:
    TImageSurface(QImage& image, const QFont& font, const QRegion& clip)
        : FPainter(&image)
        , FMetrics(font)
    {
        FPainter.setClipRegion(clip);
        FPainter.setFont(font);
    }

    void FillCell(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        FPainter.fillRect(x, y, width, height, Qt::black);
    }

    void DrawChar(int32_t x, int32_t y, char16_t c, TMatrixColour colour) override
    {
        const QString text(QChar { c });
        // The character's cell is opaque in the background colour, black.
        FPainter.fillRect(x, y, FMetrics.horizontalAdvance(text), FMetrics.height(), Qt::black);
        FPainter.setPen(QColor(colour.Red, colour.Green, colour.Blue));
        FPainter.drawText(x, y + FMetrics.ascent(), text);
    }

private:
    QPainter FPainter;
    QFontMetrics FMetrics;
};

// The window font's face at a cell height (ascent and descent) of 12 pixels at most.
QFont matrixFont(const QFont& windowFont)
{
    QFont font(windowFont.family());
    for (int pixels = 12; pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= 12)
            break;
    }
    return font;
}

QRect toDevice(const QRect& r, qreal ratio)
{
    return { static_cast<int>(std::floor(r.x() * ratio)), static_cast<int>(std::floor(r.y() * ratio)),
        static_cast<int>(std::ceil(r.width() * ratio)), static_cast<int>(std::ceil(r.height() * ratio)) };
}

} // namespace

void TAboutBox::InitMatrix()
{
    MatrixState.MatrixTickCount = 0;
    FPixelRatio = devicePixelRatioF();
    SetupMatrix();
    tmTimer->setInterval(50);
    tmTimer->start();
}

void TAboutBox::SetupMatrix()
{
    // The surface takes the client area's device size and starts black. The grid is
    // counted on it, not on the outer size: the frame is the window manager's and is not
    // known before the window is shown, nor at all without a window manager.
    const QSize device = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (outCanvas.size() != device)
        outCanvas = QImage(device, QImage::Format_RGB32);
    outCanvas.fill(Qt::black);
    FMatrixFont = matrixFont(font());
    bitmapWidth = device.width();
    bitmapHeight = device.height();
    FGrid = MatrixGridOf(bitmapWidth, bitmapHeight);
    ResetDrops(MatrixState, FGrid, matrixRandom());
    update();
}

void TAboutBox::MatrixTick()
{
    if (outCanvas.isNull())
        return;
    // The panels lie above the surface: what falls behind them is never seen.
    const qreal ratio = devicePixelRatioF();
    QRegion visible(outCanvas.rect());
    QRegion shown(rect());
    for (QWidget* panel : { static_cast<QWidget*>(Panel1), PanelEgg }) {
        if (panel->isVisible()) {
            visible -= toDevice(panel->geometry(), ratio);
            shown -= panel->geometry();
        }
    }
    {
        TImageSurface surface(outCanvas, FMatrixFont, visible);
        ::MatrixTick(MatrixState, FGrid, matrixRandom(), surface);
    }
    update(shown);
}

void TAboutBox::ForgetCovered()
{
    // What a panel covers is lost, as on a window whose children clip it: the characters
    // there never come back when the panel moves on.
    if (outCanvas.isNull())
        return;
    QPainter painter(&outCanvas);
    painter.fillRect(toDevice(Panel1->geometry(), devicePixelRatioF()), Qt::black);
}

void TAboutBox::tmTimerTimer(QObject*)
{
    MatrixTick();
}

void TAboutBox::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    painter.fillRect(e->rect(), Qt::black);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(outCanvas.size()) / ratio), outCanvas);
}

void TAboutBox::FormResize(QObject*)
{
    SetupMatrix();
}

void TAboutBox::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    FormResize(this);
}

void TAboutBox::FormAfterMonitorDpiChanged(QObject*)
{
    HighDPIImageYukle();
}

void TAboutBox::WMDpiChanged()
{
    // What the framework does for the new DPI: the pictures it draws itself.
    ShowAppIcon();
    FormAfterMonitorDpiChanged(this);
    InitMatrix();
}

void TAboutBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!FScreenWatched && windowHandle()) {
        FScreenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &TAboutBox::ScreenChanged);
    }
}

void TAboutBox::ScreenChanged(QScreen*)
{
    if (!qFuzzyCompare(devicePixelRatioF(), FPixelRatio))
        WMDpiChanged();
}
