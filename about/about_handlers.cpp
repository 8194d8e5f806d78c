// The about box's handlers: buttons and their menu, the links, the hidden picture and
// the drag.

#include "about/about.h"

#include "language/translation.h"
#include "maker/MakerAddress.h"
#include "platform/os/Paths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDrag.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace
{

TTickSource& tickSource()
{
    // Empty until SetAboutTickSource sets it; while empty, tickCount reads the steady clock.
    static TTickSource source;
    return source;
}

uint32_t tickCount()
{
    if (tickSource())
        return tickSource()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Milliseconds cut to 32 bits, so the count wraps about every 49.7 days; the guard subtracts
    // unsigned, which stays right across the wrap: 4 - 4294967290 gives 10.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The latest menu PopupMenuBelow showed, and when it closed.
QPointer<QWidget> LastPopupButton;
QPointer<QMenu> LastPopupMenu;
uint32_t LastPopupTime = 0;

constexpr uint32_t ReopenGuard = 100; // ms

int dpiOf(qreal pixelRatio)
{
    // 96 per unit of pixel ratio: 1.5 gives 144.
    return static_cast<int>(std::lround(96.0 * pixelRatio));
}

} // namespace

void SetAboutTickSource(TTickSource source)
{
    tickSource() = std::move(source);
}

int EggTimerInterval(int SystemDpi, int WindowDpi)
{
    // With no window DPI to divide by, the base 5 ms is used.
    if (WindowDpi <= 0)
        return 5;
    const int64_t n = 5LL * SystemDpi;
    int64_t q = n / WindowDpi;
    const int64_t twice = 2 * (n % WindowDpi);
    // Halves round to even: 144 over 96 gives 7.5, up to 8; 96 over 960 gives 0.5, which stays 0
    // until the floor of 1.
    if (twice > WindowDpi || (twice == WindowDpi && q % 2 != 0))
        ++q;
    return static_cast<int>(std::max<int64_t>(q, 1));
}

void PopupMenuBelow(QWidget* Button, QMenu* Menu)
{
    // A click on the same button within the guard after this menu closed is swallowed and the
    // record cleared, so the next click opens the menu.
    if (Button == LastPopupButton && Menu == LastPopupMenu && tickCount() - LastPopupTime < ReopenGuard) {
        LastPopupButton = nullptr;
        LastPopupMenu = nullptr;
        return;
    }
    // Guarded copies: exec runs an event loop in which the button or menu may be freed, and the
    // record then holds null.
    const QPointer<QWidget> button(Button);
    const QPointer<QMenu> menu(Menu);
    Menu->exec(Button->mapToGlobal(QPoint(0, Button->height())));
    // The close time, which the guard compares the next click against.
    LastPopupTime = tickCount();
    LastPopupButton = button;
    LastPopupMenu = menu;
}

void TAboutBox::BitBtn2Click(QObject*)
{
    PopupMenuBelow(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click(QObject*)
{
    ui::OpenWebPage(MakerHomePage());
}

void TAboutBox::Credits1Click(QObject*)
{
    ui::OpenWebPage(MakerCreditsPage());
}

void TAboutBox::Howtouninstall1Click(QObject*)
{
    ui::OpenWebPage(MakerUninstallPage());
}

void TAboutBox::LicensePrivacyPolicy1Click(QObject*)
{
    const QString path = os::ProgramDir() + QStringLiteral("/license.txt");
    // Looked for beside the program; a missing file gets an error box instead of an open.
    if (QFileInfo(path).isFile()) {
        ui::OpenDocument(path);
        return;
    }
    ui::MessageBox(this, TranslateText(QStringLiteral("File not found!")), TranslateText(QStringLiteral("License")),
        QMessageBox::Critical, QMessageBox::Ok);
}

void TAboutBox::Image1DblClick(QObject*)
{
    // A double-click during the slide is ignored.
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const int system = dpiOf(primary ? primary->devicePixelRatio() : 1.0);
    // The step time follows the system DPI over the window's DPI: 5 ms when they are equal.
    TimerEgg->setInterval(EggTimerInterval(system, dpiOf(devicePixelRatioF())));
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer(QObject*)
{
    // Each tick moves the panel 5 pixels and blacks out the canvas under its new place; from x 48
    // it passes width 446 at x 448, after 80 ticks.
    Panel1->move(Panel1->x() + 5, Panel1->y());
    ForgetCovered();
    if (Panel1->x() > width())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick(QObject*)
{
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    // Back at the centred x, its y unchanged.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
    ForgetCovered();
}

void TAboutBox::FormMouseDown(QObject* Sender, Qt::MouseButton Button, QPoint pos)
{
    ui::DragMouseDown({ dragging, dx, dy }, Sender, Button, pos);
}

void TAboutBox::FormMouseMove(QObject* Sender, QPoint pos)
{
    ui::DragMouseMove({ dragging, dx, dy }, *this, Sender, pos);
}

void TAboutBox::FormMouseUp(QObject*, Qt::MouseButton, QPoint)
{
    dragging = false;
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == BitBtn1 || watched == BitBtn2) {
        // Esc closes the box; other keys are the button's.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        return false;
    }
    if (watched == Label5) {
        // A click: the left button released over the link.
        if (e->type() == QEvent::MouseButtonRelease) {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton && Label5->rect().contains(m->position().toPoint()))
                Label5Click(Label5);
        }
        // Presses and releases on the link are consumed here, so they never start the window drag.
        return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease;
    }
    switch (ui::DragEventOf(*e)) {
    case ui::TDragEvent::Down: {
        auto* m = static_cast<QMouseEvent*>(e);
        FormMouseDown(watched, m->button(), m->position().toPoint());
        // Every down, a double-click included, first feeds the drag; then a left double-click on
        // the icon or on the hidden picture starts or undoes the slide.
        if (e->type() == QEvent::MouseButtonDblClick && m->button() == Qt::LeftButton) {
            if (watched == VirtualImage1)
                Image1DblClick(watched);
            else if (watched == ImageEgg)
                ImageEggDblClick(watched);
        }
        return true;
    }
    case ui::TDragEvent::Move:
        FormMouseMove(watched, static_cast<QMouseEvent*>(e)->position().toPoint());
        return true;
    case ui::TDragEvent::Up: {
        auto* m = static_cast<QMouseEvent*>(e);
        FormMouseUp(watched, m->button(), m->position().toPoint());
        return true;
    }
    case ui::TDragEvent::None:
        break;
    }
    return false;
}
