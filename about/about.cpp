// The about box: its components and its creation.

#include "about/about.h"

#include "language/translation.h"
#include "maker/MakerAddress.h"
#include "platform/os/AppGlobals.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageCollection.h"
#include "platform/ui/Placement.h"
#include "platform/ui/ProgramFont.h"
#include "resources/Resources.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

QPointer<TAboutBox> AboutBox;

namespace
{

// The fixed client size, also the frame in which the hidden picture's panel is centred.
constexpr int ClientWidth = 446;
constexpr int ClientHeight = 374;

QPalette blackWithWhiteText()
{
    QPalette p;
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base })
        p.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(role, Qt::white);
    // Dark buttons, so their white captions can be read.
    p.setColor(QPalette::Button, QColor(48, 48, 48));
    return p;
}

QLabel* picture(QWidget* parent, const char* name, QRect place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    // Scaled contents stretch the device-resolution pixmaps set later to this logical rectangle;
    // the translucent background lets the black show round them.
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect place)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setFont(ui::ProgramFont(16, ui::Pixels));
    // Strong focus lets the buttons hold focus, where eventFilter turns Esc into closing the box.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QIcon aboutPicture(const char* name)
{
    // The picture's file: the about folder, then the name with .svg added.
    return QIcon(resources::AboutFolder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".svg"));
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    // Order matters: the handlers need the components built, and FormCreate fills in and starts
    // what both made.
    BuildComponents();
    BindHandlers();
    ui::SafeCall([this] { FormCreate(this); });
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::BuildComponents()
{
    setObjectName(QStringLiteral("AboutBox"));
    // A tool window with only a close box, its client area of a fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(ui::ProgramFont(11, ui::Pixels));
    setPalette(blackWithWhiteText());
    // Each opening makes a new box and closing frees it, which clears AboutBox if it points here.
    setAttribute(Qt::WA_DeleteOnClose);
    // The surface is painted whole from its picture.
    setAttribute(Qt::WA_OpaquePaintEvent);

    ImageCollection1 = new ui::TImageCollection(this);
    ImageCollection1->setObjectName(QStringLiteral("ImageCollection1"));
    ImageCollection1->Add(QStringLiteral("arrow"), aboutPicture("arrow"));
    ImageCollection1->Add(QStringLiteral("logo"), aboutPicture("logo"));
    ImageCollection1->Add(QStringLiteral("cat"), aboutPicture("cat"));
    // Each list draws one picture of the collection at a fixed logical size; the logo's and the
    // hidden picture's sizes match the labels HighDPIImageYukle fills.
    VirtualImageList1 = new ui::TVirtualImageList(ImageCollection1, { 16, 16 }, { QStringLiteral("arrow") }, this);
    VirtualImageList1->setObjectName(QStringLiteral("VirtualImageList1"));
    VirtualImageList2 = new ui::TVirtualImageList(ImageCollection1, { 344, 105 }, { QStringLiteral("logo") }, this);
    VirtualImageList2->setObjectName(QStringLiteral("VirtualImageList2"));
    VirtualImageList3 = new ui::TVirtualImageList(ImageCollection1, { 320, 214 }, { QStringLiteral("cat") }, this);
    VirtualImageList3->setObjectName(QStringLiteral("VirtualImageList3"));
    // Holds only the application icon, added in FormCreate.
    ImageCollectionIcon = new ui::TImageCollection(this);
    ImageCollectionIcon->setObjectName(QStringLiteral("ImageCollectionIcon"));

    PanelEgg = new QWidget(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    // Centred in the client area: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77. Hidden until a
    // double-click on the icon.
    PanelEgg->setGeometry((ClientWidth - 324) / 2, (ClientHeight - 220) / 2, 324, 220);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->hide();
    // Two pixels in at the sides and three at top and bottom of the 324 x 220 panel.
    ImageEgg = picture(PanelEgg, "ImageEgg", { 2, 3, 320, 214 });

    // Built after PanelEgg, so Panel1 is the later sibling and lies above it until slid away.
    BuildPanel();

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    // One rain step every 50 ms; InitMatrix starts it.
    tmTimer->setInterval(50);
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    // Precise timing for the slide's 5-pixel steps; Image1DblClick sets the interval for the
    // window's DPI before each slide.
    TimerEgg->setTimerType(Qt::PreciseTimer);
    TimerEgg->setInterval(5);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const char* text) {
        QAction* a = PopupMenu1->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // These are the untranslated texts; FormCreate replaces them.
    Credits1 = item("Credits1", "Acknowledgements...");
    Howtouninstall1 = item("Howtouninstall1", "How to uninstall...");
    LicensePrivacyPolicy1 = item("LicensePrivacyPolicy1", "License...");

    ui::CentreOver(this, nullptr);
}

void TAboutBox::BuildPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Horizontally centred, (446 - 350) / 2 = 48, the x that ImageEggDblClick brings it back to.
    Panel1->setGeometry(48, 42, 350, 291);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);

    // Places inside the panel's one-pixel bevel, as the margins count them.
    Image2 = picture(Panel1, "Image2", { 3, 4, 344, 105 });

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(9, 122, 34, 34);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The icon sits one pixel inside the 34 x 34 sunken box.
    VirtualImage1 = picture(Panel1, "VirtualImage1", { 10, 123, 32, 32 });

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(ui::ProgramFont(16, ui::Pixels));

    // Two 122-pixel buttons with a 6-pixel gap: 49-171 and 177-299.
    BitBtn1 = button(Panel1, "BitBtn1", QStringLiteral("OK"), { 49, 226, 122, 33 });
    BitBtn2 = button(Panel1, "BitBtn2", QStringLiteral("Info"), { 177, 226, 122, 33 });
    // The icon on the right of the caption.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    BitBtn2->setIconSize({ 16, 16 });
    BitBtn2->setIcon(ImageCollection1->Icon(QStringLiteral("arrow")));
    setTabOrder(BitBtn1, BitBtn2);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // Along the panel's bottom: y = 291 - 1 - 3 - 16 = 271, so the 16-pixel line ends 3 pixels
    // above the bevel; width 350 - 2 - 6 = 342 runs from x 4 to 346.
    Label5->setGeometry(4, 291 - 1 - 3 - 16, 350 - 2 - 6, 16);
    Label5->setAlignment(Qt::AlignCenter);
    QFont link = ui::ProgramFont(13, ui::Pixels);
    link.setUnderline(true);
    Label5->setFont(link);
    QPalette lime = Label5->palette();
    lime.setColor(QPalette::WindowText, QColor(0, 255, 0));
    Label5->setPalette(lime);
    Label5->setCursor(Qt::PointingHandCursor);
    // The link's click is handled in eventFilter, which opens the page the tooltip shows.
    Label5->setText(MakerSiteName());
    Label5->setToolTip(MakerHomePage());

    // Controls that are not dragged by keep their presses from reaching the panel below.
    for (QWidget* w : std::initializer_list<QWidget*> { Label5, Bevel1, PanelEgg })
        w->setAttribute(Qt::WA_NoMousePropagation);
}

void TAboutBox::BindHandlers()
{
    // Each connection has this as its context, so it ends with the box; two handlers run inside
    // ui::SafeCall, as FormCreate does.
    connect(tmTimer, &QTimer::timeout, this, [this] { tmTimerTimer(tmTimer); });
    connect(TimerEgg, &QTimer::timeout, this, [this] { TimerEggTimer(TimerEgg); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::SafeCall([this] { BitBtn2Click(BitBtn2); }); });
    connect(Credits1, &QAction::triggered, this, [this] { Credits1Click(Credits1); });
    connect(Howtouninstall1, &QAction::triggered, this, [this] { Howtouninstall1Click(Howtouninstall1); });
    connect(LicensePrivacyPolicy1, &QAction::triggered, this,
        [this] { ui::SafeCall([this] { LicensePrivacyPolicy1Click(LicensePrivacyPolicy1); }); });
    // The drag, the double-clicks, Esc on the buttons and the link's click.
    for (QObject* o : std::initializer_list<QObject*> {
             this, Panel1, Image2, Label2, VirtualImage1, ImageEgg, BitBtn1, BitBtn2, Label5 })
        o->installEventFilter(this);
}

void TAboutBox::FormCreate(QObject*)
{
    MatrixState.MatrixChars = u"qel";
    // The count must follow the string, since MatrixTick picks characters with Random of it.
    MatrixState.MatrixCharCount = static_cast<int32_t>(MatrixState.MatrixChars.size());
    // Resets the step count, lays out the grid and drops, and starts the rain timer.
    InitMatrix();
    const QString format = TranslateText(QStringLiteral("About %s"));
    // The title is the translated format filled with the product name.
    setWindowTitle(QString::fromStdU16String(rtl::Format(format.toStdU16String(), { AppProduct.toStdU16String() })));
    Label2->setText(AppProduct + u' ' + AppVersion);
    BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    BitBtn2->setText(TranslateText(QStringLiteral("Info")));
    Credits1->setText(TranslateText(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(TranslateText(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(TranslateText(QStringLiteral("License...")));
    // The icon must be in the collection before ShowAppIcon reads it under the same name.
    AddAppIconToCollection(ImageCollectionIcon, QStringLiteral("AppIcon"));
    ShowAppIcon();
    HighDPIImageYukle();
    // Centred again on the size the window has now.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

void TAboutBox::ShowAppIcon()
{
    const QIcon icon = ImageCollectionIcon->Icon(QStringLiteral("AppIcon"));
    // Drawn at 32 x 32 logical pixels for the window's pixel ratio; a null icon leaves the label
    // empty.
    VirtualImage1->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(32, 32), devicePixelRatioF()));
}

void TAboutBox::HighDPIImageYukle()
{
    // Index 0 of each list is its only picture, drawn for the current ratio; WMDpiChanged calls
    // this again after a screen change.
    const qreal ratio = devicePixelRatioF();
    Image2->clear();
    Image2->setPixmap(VirtualImageList2->Draw(0, ratio));
    ImageEgg->clear();
    ImageEgg->setPixmap(VirtualImageList3->Draw(0, ratio));
}

void TAboutBox::FormClose(QObject*)
{
    // Closing frees the box, whatever changed the attribute since creation.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TAboutBox::closeEvent(QCloseEvent* e)
{
    // Runs before the dialog handles the close, while the box still exists.
    FormClose(this);
    QDialog::closeEvent(e);
}

void TAboutBox::BitBtn1Click(QObject*)
{
    // OK only closes; the close frees the box.
    close();
}

void AddAppIconToCollection(ui::TImageCollection* Collection, const QString& Name)
{
    QIcon icon = QGuiApplication::windowIcon();
    // A program without an icon of its own shows the picture of its About item.
    if (icon.isNull())
        icon = QIcon(resources::IconFolder() + QStringLiteral("/about.svg"));
    Collection->Add(Name, icon);
}
