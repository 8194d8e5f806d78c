/*
 * Builds the main window in code. The constructor sets the global AppForm, creates the widgets,
 * the camera, the menus and the timers, and wires their signals to the form's handlers. It then
 * starts the timers, sizes and centres the window, and only then calls FormCreate. Every widget,
 * action and timer gets an object name, so lookups by name find them. Menu, button, control and
 * timer handlers run inside ui::Guarded or ui::SafeCall; the frame and paint hooks are plain
 * lambdas, as they run on the camera's worker thread.
 */
#include "app/main.h"

#include "app/MainPictures.h"
#include "cameras/CamList.h"
#include "platform/camera/RVCamView.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/RVWebCamDialog.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageCollection.h"
#include "platform/ui/ProgramFont.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Null until the constructor's first statement sets it; later windows reach the main window
// through it.
TAppForm* AppForm = nullptr;

namespace
{

// The size of the client area below the menu bar; PlaceWindow adds the menu bar's height to get
// the window's height.
constexpr int ClientWidth = 541;
constexpr int ClientHeight = 500;

// A named child with a fixed height only; its width comes from the layout it is added to.
QWidget* makePanel(QWidget* parent, const char* name, int height)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedHeight(height);
    return panel;
}

} // namespace

// Order matters: the components exist before handlers are bound, the timers start before the
// window is placed, and FormCreate runs last with everything wired.
TAppForm::TAppForm(QWidget* parent)
    : QMainWindow(parent)
{
    // AppForm names the window from the start of its creation, as the later windows expect.
    AppForm = this;
    // Cleared before the timers below are started.
    SetApplicationTerminated(false);
    setObjectName(QStringLiteral("AppForm"));
    setWindowTitle(QStringLiteral("Motion Detection"));
    // Set on the window, so its child widgets inherit the 8-point font.
    setFont(ui::ProgramFont(8, ui::Points));
    BuildComponents();
    // Connects to the widgets, actions and timers that BuildComponents created, so it must run
    // after it.
    BindHandlers();
    // Armed before FormCreate: they fire in any message loop from here on, also inside
    // a message box that start-up shows.
    TimerChecker->start();
    TimerCamLoad->start();
    TimerAlarm->start();
    // Needs the menu bar from BuildMenus for its height.
    PlaceWindow();
    FormCreate(this);
}

// Builds in dependency order: the image list first, because the top bar, the detection rows and
// the menus all take icons from VirtualImageList1; the camera before the dialog and the view that
// point to it.
void TAppForm::BuildComponents()
{
    ImageCollection1 = new ui::TImageCollection(this);
    ImageCollection1->setObjectName(QStringLiteral("ImageCollection1"));
    AddMainPictures(*ImageCollection1);
    // Pictures are 16 x 16, and the list takes every name the collection holds.
    VirtualImageList1 = new ui::TVirtualImageList(ImageCollection1, { 16, 16 }, ImageCollection1->Names(), this);
    VirtualImageList1->setObjectName(QStringLiteral("VirtualImageList1"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // One column with no margins or gaps: the 32-pixel top bar, then the 86-pixel detection group,
    // then the camera view.
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    BuildTopBar(client);
    // Panel1 and GroupBox1 are assigned inside their Build calls, so each is added only after its
    // call.
    column->addWidget(Panel1);
    BuildDetectionGroup(client);
    column->addWidget(GroupBox1);

    RVCamera1 = new TRVCamera(this);
    RVCamera1->setObjectName(QStringLiteral("RVCamera1"));
    RVCamera1->Agent = QStringLiteral("IP Camera");
    RVCamera1->CommandMode = rvsmNoWait;
    RVWebCamDialog1 = new TRVWebCamDialog(this);
    RVWebCamDialog1->setObjectName(QStringLiteral("RVWebCamDialog1"));
    // The webcam dialog works on this same camera.
    RVWebCamDialog1->Camera = RVCamera1;
    RVCamView1 = new TRVCamView(client);
    RVCamView1->setObjectName(QStringLiteral("RVCamView1"));
    // The view shows RVCamera1's frames.
    RVCamView1->SetVideoSource(RVCamera1);
    auto* viewMargins = new QVBoxLayout();
    viewMargins->setContentsMargins(3, 3, 3, 3);
    viewMargins->addWidget(RVCamView1);
    // Stretch 1 gives the view whatever height the fixed top bar (32), group (86) and status bar
    // (23) leave, less its 3-pixel margins.
    column->addLayout(viewMargins, 1);
    setCentralWidget(client);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(23);
    setStatusBar(StatusBar1);

    BuildMenus();
    BuildTimers();

    // The filter pairs a description with its ';'-separated patterns, split by '|'.
    OpenDialog1.DefaultExt = QStringLiteral("mp3");
    OpenDialog1.Filter = QStringLiteral("Audio Files (*.wav;*.mp3;*.mp2;*.mp1;*.aiff;*.ogg;*.m4a)|"
                                        "*.wav;*.mp3;*.mp2;*.mp1;*.aiff;*.ogg;*.m4a");
}

// A row of a fixed 50-wide label, the camera combo taking the spare width, and four 26 x 26 tool
// buttons in the order they are added.
void TAppForm::BuildTopBar(QWidget* parent)
{
    Panel1 = makePanel(parent, "Panel1", 32);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 3, 3, 3);
    row->setSpacing(3);

    Label5 = new QLabel(QStringLiteral("Camera:"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFixedWidth(50);
    cmbCameras = new QComboBox(Panel1);
    cmbCameras->setObjectName(QStringLiteral("cmbCameras"));
    cmbCameras->setEditable(false);
    // Up to 20 cameras show before the drop-down list scrolls.
    cmbCameras->setMaxVisibleItems(20);
    Label5->setBuddy(cmbCameras);
    row->addWidget(Label5);
    row->addWidget(cmbCameras, 1);

    // Each button shows its picture, fetched by name from the image list, at 18 x 18 inside 26 x
    // 26, with the hint as its tooltip.
    auto iconButton = [this](const char* name, const char* icon, const char* hint) {
        auto* button = new QToolButton(Panel1);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(26, 26);
        button->setIconSize(QSize(18, 18));
        button->setIcon(VirtualImageList1->Icon(QString::fromLatin1(icon)));
        button->setToolTip(QString::fromLatin1(hint));
        return button;
    };
    ButtonPlay = iconButton("ButtonPlay", "play", "Play");
    ButtonStop = iconButton("ButtonStop", "stop", "Stop");
    Button1 = iconButton("Button1", "pencil", "Camera List");
    Button2 = iconButton("Button2", "settings32", "Detection Settings");
    for (QToolButton* b : { ButtonPlay, ButtonStop, Button1, Button2 })
        row->addWidget(b);
}

// A group of fixed height 86 holding two 32-high rows: Panel2 for saving images and Panel3 for the
// sound.
void TAppForm::BuildDetectionGroup(QWidget* parent)
{
    GroupBox1 = new QGroupBox(QStringLiteral("Detection"), parent);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(86);
    auto* rows = new QVBoxLayout(GroupBox1);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(0);

    // Creates one row and hands its check box, edit and button back through the reference
    // parameters, which name the form's members; the edit takes the width left between the 97-wide
    // box and the 150-wide button.
    auto makeRow = [this](const char* panelName, const char* boxName, const char* boxCaption, const char* editName,
                       const char* buttonName, const char* buttonCaption, QCheckBox*& box, QLineEdit*& edit,
                       QPushButton*& button) {
        QWidget* panel = makePanel(GroupBox1, panelName, 32);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        box = new QCheckBox(QString::fromLatin1(boxCaption), panel);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setFixedWidth(97);
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(editName));
        button = new QPushButton(
            VirtualImageList1->Icon(QStringLiteral("folder32")), QString::fromLatin1(buttonCaption), panel);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setFixedWidth(150);
        row->addWidget(box);
        row->addWidget(edit, 1);
        row->addWidget(button);
        return panel;
    };
    Panel2 = makeRow("Panel2", "CheckBox1", "Save Image:", "EditSave", "Button3", "Select Directory...", CheckBox1,
        EditSave, Button3);
    Panel3 = makeRow("Panel3", "CheckBox2", "Play Sound:", "EditSound", "Button4", "Select Audio File...", CheckBox2,
        EditSound, Button4);
    rows->addWidget(Panel2);
    rows->addWidget(Panel3);
}

// menuBar() creates the window's menu bar on its first call; the lambdas below give each menu and
// action the object name that lookups by name use.
void TAppForm::BuildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = MainMenu1->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const char* caption, const char* icon) {
        QAction* a = m->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        // A null icon name leaves the item without a picture.
        if (icon)
            a->setIcon(VirtualImageList1->Icon(QString::fromLatin1(icon)));
        return a;
    };
    auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    File1 = menu("File1", "File");
    Exit1 = item(File1, "Exit1", "Exit", "exit");

    Settings1 = menu("Settings1", "Settings");
    CameraList1 = item(Settings1, "CameraList1", "Camera List...", "pencil");
    DetectionSettings1 = item(Settings1, "DetectionSettings1", "Detection Settings...", "settings32");
    WebcamSettings1 = item(Settings1, "WebcamSettings1", "Webcam Settings...", nullptr);
    N1 = separator(Settings1, "N1");
    ResettoDefaults1 = item(Settings1, "ResettoDefaults1", "Reset to Defaults...", nullptr);

    Help1 = menu("Help1", "Help");
    Help2 = item(Help1, "Help2", "Online Help", "help");
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    N3 = separator(Help1, "N3");
    UpdateNotifications1 = item(Help1, "UpdateNotifications1", "Update Notifications", nullptr);
    // Starts checked but disabled, so the user cannot toggle it until it is enabled.
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    UpdateNotificationsBar = separator(Help1, "UpdateNotificationsBar");
    Language1 = item(Help1, "Language1", "Language...", "flag");
    // Hidden, but still connected below, so triggering it still reaches its handler.
    Language1->setVisible(false);
    SendFeedback1 = item(Help1, "SendFeedback1", "Send &Feedback...", "feedback");
    About1 = item(Help1, "About1", "&About...", "about");
}

// Intervals are in milliseconds; the timers are only created here, and the constructor starts them
// after BindHandlers.
void TAppForm::BuildTimers()
{
    auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        return t;
    };
    TimerChecker = timer("TimerChecker", 1000);
    // With a 1 ms interval, TimerCamLoad fires almost at once once the event loop runs.
    TimerCamLoad = timer("TimerCamLoad", 1);
    TimerAlarm = timer("TimerAlarm", 100);
}

// Camera hooks are set as function members; the menu, button, control and timer signals are
// connected through wrappers, each passing its own sender to the handler.
void TAppForm::BindHandlers()
{
    // The frame handler runs on the camera's worker thread; it must not open a box there.
    RVCamera1->OnGetImage = [this](QObject* Sender, TRVMBitmap* img) { RVCamera1GetImage(Sender, img); };
    RVCamera1->OnImageRows
        = [this](QObject* Sender, const TRVMBitmap& img, int32_t rows) { RVCamera1ImageRows(Sender, img, rows); };
    StopRequested = [] { return TRVCamera::StopRequestedOnThisThread(); };
    // Unlike the frame hooks, the search-complete hook is wrapped in ui::Guarded.
    RVCamera1->OnSearchComplete
        = ui::Guarded([this](QObject* Sender, int Status) { RVCamera1SearchComplete(Sender, Status); });
    // The paint hook runs on the camera's worker thread too: no box there; the view drops a
    // frame the hook failed on.
    RVCamView1->OnPaint = [this](QObject* Sender, TRVVideoFrame* VideoFrame, QPainter* ACanvas, bool& CanDrawFrame) {
        RVCamView1Paint(Sender, VideoFrame, ACanvas, CanDrawFrame);
    };

    connect(Exit1, &QAction::triggered, this, ui::Guarded([this] { Exit1Click(Exit1); }));
    connect(CameraList1, &QAction::triggered, this, ui::Guarded([this] { CameraList1Click(CameraList1); }));
    connect(DetectionSettings1, &QAction::triggered, this,
        ui::Guarded([this] { DetectionSettings1Click(DetectionSettings1); }));
    connect(WebcamSettings1, &QAction::triggered, this, ui::Guarded([this] { WebcamSettings1Click(WebcamSettings1); }));
    connect(
        ResettoDefaults1, &QAction::triggered, this, ui::Guarded([this] { ResettoDefaults1Click(ResettoDefaults1); }));
    connect(Help2, &QAction::triggered, this, ui::Guarded([this] { Help2Click(Help2); }));
    // A checkable item has already moved its mark when it is triggered; the handler moves it.
    connect(UpdateNotifications1, &QAction::triggered, this, [this](bool checked) {
        // Example: with the item checked, a trigger unchecks it and passes false; this line checks
        // it again before the handler runs.
        UpdateNotifications1->setChecked(!checked);
        // The handler goes through ui::SafeCall here, after the mark has been restored.
        ui::SafeCall([this] { UpdateNotifications1Click(UpdateNotifications1); });
    });
    connect(Language1, &QAction::triggered, this, ui::Guarded([this] { Language1Click(Language1); }));
    connect(SendFeedback1, &QAction::triggered, this, ui::Guarded([this] { SendFeedback1Click(SendFeedback1); }));
    connect(About1, &QAction::triggered, this, ui::Guarded([this] { About1Click(About1); }));

    connect(Button1, &QToolButton::clicked, this, ui::Guarded([this] { Button1Click(Button1); }));
    connect(Button2, &QToolButton::clicked, this, ui::Guarded([this] { Button2Click(Button2); }));
    connect(ButtonPlay, &QToolButton::clicked, this, ui::Guarded([this] { ButtonPlayClick(ButtonPlay); }));
    connect(ButtonStop, &QToolButton::clicked, this, ui::Guarded([this] { ButtonStopClick(ButtonStop); }));
    connect(Button3, &QPushButton::clicked, this, ui::Guarded([this] { Button3Click(Button3); }));
    connect(Button4, &QPushButton::clicked, this, ui::Guarded([this] { Button4Click(Button4); }));

    // Only a choice of the user raises the change handler, not the program's own selection.
    connect(cmbCameras, &QComboBox::activated, this, ui::Guarded([this] { cmbCamerasChange(cmbCameras); }));
    // These fire on the program's changes too, so restoring the controls stores them back.
    connect(CheckBox1, &QCheckBox::toggled, this, ui::Guarded([this] { CheckBox1Click(CheckBox1); }));
    connect(CheckBox2, &QCheckBox::toggled, this, ui::Guarded([this] { CheckBox2Click(CheckBox2); }));
    connect(EditSave, &QLineEdit::textChanged, this, ui::Guarded([this] { EditSaveChange(EditSave); }));
    connect(EditSound, &QLineEdit::textChanged, this, ui::Guarded([this] { EditSoundChange(EditSound); }));

    // Connected before the constructor starts the timers, so no timeout is missed.
    connect(TimerChecker, &QTimer::timeout, this, ui::Guarded([this] { TimerCheckerTimer(TimerChecker); }));
    connect(TimerCamLoad, &QTimer::timeout, this, ui::Guarded([this] { TimerCamLoadTimer(TimerCamLoad); }));
    connect(TimerAlarm, &QTimer::timeout, this, ui::Guarded([this] { TimerAlarmTimer(TimerAlarm); }));
}

// Sizes the window from the client-area constants and centres it on the available area of its
// screen.
void TAppForm::PlaceWindow()
{
    // The client area (everything below the menu bar) is 541 x 500.
    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    // Without a screen, the window keeps its default position.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Example: a 1920 x 1040 area at (0,0) has its centre at (959,519), so a 541 x 522 window
        // moves to (689,258).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}
