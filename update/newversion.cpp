/*
 * Runs the notice from building to closing. The constructor builds the widgets, then FormCreate
 * sets the icon, texts and position, and then it starts three timers. TimerStart fires once to
 * show the window and start the grow animation. TimerClose lowers the shared NoticeCountdown every
 * second and starts the shrink when it reaches zero; the animation's finished handler then closes
 * the window. TimerLink polls the cursor every 100 ms to colour the link, and eventFilter sends
 * the mouse events of the watched widgets either to the drag handlers or to the link click.
 */
#include "update/newversion.h"

#include "language/translation.h"
#include "maker/MakerAddress.h"
#include "platform/os/AppGlobals.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDrag.h"
#include "resources/Resources.h"
#include "update/check.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

// At one tick per second, the eleventh tick, about 11 s after the timers start, brings it to 0 and
// starts the shrink.
int64_t NoticeCountdown = 11;
TNewVer* NewVer = nullptr;

namespace
{

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int ScreenMargin = 5;
constexpr int AnimationMs = 100;

// Uses the bundled resource icon only when the application has no window icon of its own.
QIcon applicationIcon()
{
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    return resources::AppIcon();
}

} // namespace

QString NoticeLinkAddress(const QString& DownloadLink)
{
    if (DownloadLink.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || DownloadLink.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return DownloadLink;
    return MakerDownloadFallbackPage();
}

TNewVer::TNewVer(QWidget* MainForm)
    : QWidget(MainForm, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , FMainForm(MainForm)
{
    setObjectName(QStringLiteral("NewVer"));
    // Shown without taking the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Its weight and underlining are its own, not the desktop's.
    QFont text = ui::ProgramFont(8, ui::Points, false);
    text.setUnderline(false);
    setFont(text);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // A fixed size keeps the window as wide as ClientWidth, which FormCreate's right-edge
    // placement assumes.
    setFixedSize(ClientWidth, ClientHeight);
    BuildComponents();
    FormCreate(this);
    // The timers start only after FormCreate, so the text and position are set before TimerStart
    // first shows the window.
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

void TNewVer::BuildComponents()
{
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    whole->addWidget(Panel1);

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    auto* imageMargins = new QVBoxLayout();
    imageMargins->setContentsMargins(3, 3, 3, 3);
    imageMargins->addWidget(Image1);
    row->addLayout(imageMargins);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Neither the middle panel nor the link drags the notice.
    Panel2->setAttribute(Qt::WA_NoMousePropagation);
    auto* texts = new QVBoxLayout(Panel2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(ui::ProgramFont(10, ui::Points, true));
    Label1->setContentsMargins(3, 3, 3, 3);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    QFont link = ui::ProgramFont(10, ui::Points, false);
    link.setUnderline(true);
    Label2->setFont(link);
    Label2->setCursor(Qt::PointingHandCursor);
    QPalette text = Label2->palette();
    text.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    Label2->setPalette(text);
    texts->addWidget(Label1);
    texts->addWidget(Label2, 1);
    row->addWidget(Panel2, 1);

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(22);
    auto* strip = new QVBoxLayout(Panel3);
    strip->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setIcon(QIcon(resources::IconFolder() + QStringLiteral("/close.svg")));
    Button1->setIconSize(QSize(16, 16));
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setFocusPolicy(Qt::NoFocus);
    strip->addWidget(Button1);
    strip->addStretch(1);
    row->addWidget(Panel3);

    // Button1 and Panel2 are left out, so the close button gets its own clicks and the middle
    // panel takes no part in dragging; Label2 is watched so that its mouse release can open the
    // link.
    for (QObject* source : std::initializer_list<QObject*> { this, Panel1, Image1, Label1, Panel3, Label2 })
        source->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        return t;
    };
    // A 1 ms single-shot tick puts off showing until the event loop runs after construction;
    // TimerStartTimer stops it on its first tick.
    TimerStart = timer("TimerStart", 1);
    TimerClose = timer("TimerClose", 1000);
    TimerLink = timer("TimerLink", 100);
    connect(TimerStart, &QTimer::timeout, this, [this] { TimerStartTimer(TimerStart); });
    connect(TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(TimerClose); });
    connect(TimerLink, &QTimer::timeout, this, [this] { TimerLinkTimer(TimerLink); });

    FAnimation = new QVariantAnimation(this);
    FAnimation->setDuration(AnimationMs);
    connect(FAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double part = v.toDouble();
        // For a value of 0.5 on the 320×68 window, w is 160 and h is 34, so the mask is the
        // rectangle at (80, 17). std::max keeps each side at least one pixel.
        const int w = std::max(1, static_cast<int>(width() * part));
        const int h = std::max(1, static_cast<int>(height() * part));
        setMask(QRegion((width() - w) / 2, (height() - h) / 2, w, h));
    });
    // A shrink ends by closing the window; a grow ends by removing the mask so that the whole
    // window is drawn and takes clicks.
    connect(FAnimation, &QVariantAnimation::finished, this, [this] {
        if (FHiding)
            close();
        else
            clearMask();
    });
}

void TNewVer::FormCreate(QObject*)
{
    Image1->setPixmap(applicationIcon().pixmap(48, 48));
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary ? primary->geometry() : QRect(0, 0, 0, 0);
    // On a 1920-pixel-wide screen at the origin, this gives x = 1920 − 320 − 5 = 1595 and y = 5.
    // Without a primary screen, the empty rectangle puts the window at (−325, 5).
    move(desktop.x() + desktop.width() - ClientWidth - ScreenMargin, desktop.y() + ScreenMargin);
    Label1->setText(TranslateText(QStringLiteral("UPDATE AVAILABLE")));
    setWindowTitle(Label1->text());
    Label2->setText(TranslateText(QStringLiteral("Click to download")) + u' ' + AppProduct + u' ' + LatestVersion);
}

void TNewVer::Animate(bool Showing)
{
    // Stopping first lets a shrink begun during the grow start cleanly from 1.0. FHiding is set
    // before start so the finished handler sees the current direction.
    FAnimation->stop();
    FHiding = !Showing;
    FAnimation->setStartValue(Showing ? 0.0 : 1.0);
    FAnimation->setEndValue(Showing ? 1.0 : 0.0);
    FAnimation->start();
}

void TNewVer::TimerStartTimer(QObject*)
{
    TimerStart->stop();
    // The window is shown with a one-pixel mask at its centre, so it does not appear at full size
    // before the first animation frame.
    setMask(QRegion(width() / 2, height() / 2, 1, 1));
    show();
    raise();
    Animate(true);
    // The main window may be hidden, minimised or behind a modal dialog: then it stays so.
    if (FMainForm && FMainForm->isVisible() && FMainForm->isEnabled() && !FMainForm->isMinimized())
        FMainForm->activateWindow();
}

void TNewVer::FormShow(QObject*)
{
    // The Windows program hides its own application window here; there is none on this desktop.
}

void TNewVer::FormClose(QObject*)
{
}

void TNewVer::TimerCloseTimer(QObject*)
{
    --NoticeCountdown;
    // Only the tick that brings the count to exactly zero starts the shrink; stopping the timer
    // then ends the decrements.
    if (NoticeCountdown != 0)
        return;
    TimerClose->stop();
    Animate(false);
}

void TNewVer::TimerLinkTimer(QObject*)
{
    const QPoint p = Label2->mapFromGlobal(QCursor::pos());
    // QRect::contains leaves the right and bottom edges (x == width, y == height) outside.
    const QPalette::ColorRole role = Label2->rect().contains(p) ? QPalette::Highlight : QPalette::WindowText;
    const QColor colour = QApplication::palette().color(role);
    // Returns early when nothing has changed, so the palette is not set again, and the label not
    // repainted, every 100 ms.
    if (Label2->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette text = Label2->palette();
    text.setColor(QPalette::WindowText, colour);
    Label2->setPalette(text);
}

void TNewVer::Label2Click(QObject*)
{
    // A page the desktop cannot open is ignored; the notice closes all the same.
    ui::OpenWebPage(NoticeLinkAddress(DownloadURL));
    close();
}

void TNewVer::Button1Click(QObject*)
{
    close();
}

void TNewVer::FormMouseDown(QObject* Sender, Qt::MouseButton Button, QPoint Point)
{
    // The three public fields are passed as the drag state that is shared between the press and
    // the moves.
    ui::DragMouseDown({ dragging, dx, dy }, Sender, Button, Point);
}

void TNewVer::FormMouseMove(QObject* Sender, QPoint Point)
{
    ui::DragMouseMove({ dragging, dx, dy }, *this, Sender, Point);
}

void TNewVer::FormMouseUp(QObject*, Qt::MouseButton)
{
    // A release of any button ends the drag.
    dragging = false;
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event)
{
    const ui::TDragEvent drag = ui::DragEventOf(*event);
    if (drag == ui::TDragEvent::None)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    if (watched == Label2) {
        // Only a left release inside the label's rectangle counts as a click, so pressing on the
        // link and releasing outside it opens nothing.
        if (drag == ui::TDragEvent::Up && mouse->button() == Qt::LeftButton && Label2->rect().contains(point))
            Label2Click(Label2);
        // The link takes all of its own mouse events, so it never starts a drag of the window.
        return true;
    }
    if (drag == ui::TDragEvent::Down)
        FormMouseDown(watched, mouse->button(), point);
    else if (drag == ui::TDragEvent::Move)
        FormMouseMove(watched, point);
    else
        FormMouseUp(watched, mouse->button());
    // Mouse events of the other watched widgets are consumed here, once the drag handlers have had
    // them.
    return true;
}

void TNewVer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow(this);
}

void TNewVer::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    QWidget::closeEvent(event);
}
