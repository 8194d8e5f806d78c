#pragma once
// The main window: live view, camera choice, the snapshot and sound controls, the
// status bar, the menus and the three timers. It is the motion detector too.

#include "detector/AlarmSound.h"
#include "detector/MotionDetector.h"
#include "platform/ui/OpenDialog.h"

#include <QEvent>
#include <QMainWindow>
#include <QString>

#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class TRVCamView;
class TRVCamera;
class TRVWebCamDialog;

namespace ui
{
class TImageCollection;
class TVirtualImageList;
} // namespace ui

// The window message the detector posts when the detected state changes.
inline constexpr int WM_USER = 0x400;
inline const QEvent::Type WMUserEventType = static_cast<QEvent::Type>(QEvent::User + WM_USER);

// Set once while the main window is created.
extern QString SaveImageDir; // the desktop folder + "/Detections"
extern QString DefaultAlarmFile; // the program's folder + "/alarm.mp3"

// The file version "major.minor"; a version of all bits set means no readable version.
QString FormatAppVersion(uint32_t fileVersion);

// The online-help path of a product: ASCII capitals lower-cased, each blank a "-".
QString HelpSlug(const QString& Product);

class TAppForm : public QMainWindow, public TAlarmSound, public TMotionDetector
{
    Q_OBJECT
public:
    // Builds the components, arms the timers and runs FormCreate.
    explicit TAppForm(QWidget* parent = nullptr);
    ~TAppForm() override;

    // Components, in the order the window declares them.
    TRVCamera* RVCamera1 = nullptr;
    TRVCamView* RVCamView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* cmbCameras = nullptr;
    QLabel* Label5 = nullptr;
    QTimer* TimerChecker = nullptr;
    ui::TImageCollection* ImageCollection1 = nullptr;
    ui::TVirtualImageList* VirtualImageList1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* N3 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* UpdateNotificationsBar = nullptr;
    QAction* Language1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QToolButton* Button1 = nullptr;
    QToolButton* Button2 = nullptr;
    QTimer* TimerCamLoad = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* EditSave = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* EditSound = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QTimer* TimerAlarm = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QMenu* Settings1 = nullptr;
    QAction* ResettoDefaults1 = nullptr;
    QAction* DetectionSettings1 = nullptr;
    QAction* N1 = nullptr;
    QAction* WebcamSettings1 = nullptr;
    QAction* CameraList1 = nullptr;
    ui::TOpenDialog OpenDialog1;
    QToolButton* ButtonPlay = nullptr;
    QToolButton* ButtonStop = nullptr;
    TRVWebCamDialog* RVWebCamDialog1 = nullptr;

    // The form's own events.
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void FormDestroy(QObject* Sender);

    // Menu items and buttons.
    void Exit1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ButtonPlayClick(QObject* Sender);
    void ButtonStopClick(QObject* Sender);
    void CameraList1Click(QObject* Sender);
    void DetectionSettings1Click(QObject* Sender);
    void WebcamSettings1Click(QObject* Sender);
    void ResettoDefaults1Click(QObject* Sender);
    void Help2Click(QObject* Sender);
    void UpdateNotifications1Click(QObject* Sender);
    void Language1Click(QObject* Sender);
    void SendFeedback1Click(QObject* Sender);
    void About1Click(QObject* Sender);

    // The camera choice; Sender may be null when the program runs it.
    void cmbCamerasChange(QObject* Sender);
    void StatusChange(TRVCamera* Camera, const QString& Status);
    void EnableControls(bool Enabled);
    void RVCamera1SearchComplete(QObject* Sender, int32_t Status);

    // The snapshot and sound controls, and the timers.
    void CheckBox1Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);
    void EditSaveChange(QObject* Sender);
    void EditSoundChange(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void TimerAlarmTimer(QObject* Sender);
    void TimerCamLoadTimer(QObject* Sender);
    void TimerCheckerTimer(QObject* Sender);

    // Fills CameraListLines from "list.txt" in the data folder.
    void LoadCameraList();

    // Keeps the language file the language window chose, for the next start.
    void SetLanguageFile(const QString& FileName);

    // WM_USER from the detector; takes no action.
    void WMMotionDetected(QEvent* Message);
    // Posts WM_USER to this window; safe from any thread.
    void PostWMUser() override;

signals:
    // The window was closed, which ends the program.
    void Closed();

protected:
    bool event(QEvent* e) override;
    void* AudioWindowHandle() const override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildComponents();
    void BuildTopBar(QWidget* parent);
    void BuildDetectionGroup(QWidget* parent);
    void BuildMenus();
    void BuildTimers();
    void BindHandlers();
    void PlaceWindow();

    // Steps of FormCreate.
    void ReadVersionData();
    void OpenSettings();
    void RemoveStaleFiles();
    void RestoreControls();
    void StartAudio();
    // The kept language file when it can still be loaded; empty: choose by the user's language.
    QString StoredLanguageFile() const;

    void StopCameraAndWait();

    // The controller's last status text, shown again once a menu's hint is gone.
    QString FStatusText;

    bool FCameraStopped = false;

    // The alarm tick's snapshot step, and its save-failure report state: set once a
    // failing save has been reported, cleared by a save that works, a new folder text
    // or ticking "Save Image:".
    void SaveAlarmSnapshot();
    bool FSaveFailureReported = false;
    bool FSaveFailureBoxOpen = false;
    // "Save Image:" creates the folder of the edit at once; failures in its own boxes.
    void CreateSnapshotFolder();

    // The start sequence's bindings of the camera and the controller.
    void BindCameraToController();
    void UnbindController();
    bool FControllerBound = false;
    // Set when destruction starts: late status texts and enable requests are ignored.
    bool FDestroying = false;
};

// The one main window, created first by the entry point; set when its creation starts.
extern TAppForm* AppForm;
