#pragma once
// The camera controller: fills the camera choice (webcams first, then the cameras of
// CameraListLines), selects, searches, starts and stops the main window's camera, and
// reports each step as a status text. Everything here runs on the user-interface thread.
//
// The camera's waits keep running the calls its threads queue, so the stream handlers
// and the main window's search-complete handler can run nested inside Select.

#include "cameras/CamStruct.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/RVCameraTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;

using TStatusChangeEvent = std::function<void(TRVCamera* Camera, const QString& Status)>;
using TEnableControlsEvent = std::function<void(bool Enabled)>;

class TCamListLoader
{
public:
    TCamListLoader();
    virtual ~TCamListLoader();
    TCamListLoader(const TCamListLoader&) = delete;
    TCamListLoader& operator=(const TCamListLoader&) = delete;

private:
    std::vector<std::unique_ptr<TCamStruct>> FList;
    int32_t FUSBDeviceCount = 0;

public:
    TStatusChangeEvent OnStatusChange;
    TEnableControlsEvent OnEnableControls;
    TNotifyEvent OnStartVideoStream;
    TRVCamDoneEvent OnEndVideoStream;
    TNotifyEvent OnVideoStart;

    // Rebuilds the entries and the items of CamList. The combo box raises no signal
    // while it is refilled, and ends with no item selected.
    void Load(QComboBox* CamList, bool OnlyControllable, bool OnlyWebCamera);
    // Index is a position of the camera choice: a webcam, then the listed cameras.
    void Select(int32_t Index, TRVCamera* RVCamera);
    // Index is a position of the entries; a negative one copies nothing.
    void SelectIPCamera(TRVCamera* RVCamera, int32_t Index);
    void RunCamera(TRVCamera* RVCamera);
    void PlayFile(TRVCamera* RVCamera, const QString& Filename);
    void SearchComplete(TRVCamera* RVCamera, int32_t Status, bool IsSelectedCamera);

    // Handlers for the camera's stream events; a Sender of another class raises
    // rtl::EInvalidCast.
    void DoOnEndVideoStream(QObject* Sender, int32_t Status);
    void DoOnVideoStart(QObject* Sender);
    void DoOnStartVideoStream(QObject* Sender);

    // The number of webcams at the head of the camera choice, and the entries of the
    // last Load in line order.
    int32_t USBDeviceCount() const { return FUSBDeviceCount; }
    const std::vector<std::unique_ptr<TCamStruct>>& Entries() const { return FList; }

private:
    void ClearList();
    void SetStatus(TRVCamera* RVCamera, const QString& Status);
    // The RunCamera steps with the given start.
    void StopAndStart(TRVCamera* RVCamera, const std::function<void()>& start);
};

// The one controller, from CamListInitialization to CamListFinalization.
extern std::unique_ptr<TCamListLoader> CamListLoader;

// Creates CamListLoader unless it exists; the entry point calls it first thing.
void CamListInitialization();
// Destroys CamListLoader; safe to call more than once, and runs by itself at program end.
void CamListFinalization();

// The makes to search for, chosen by the first of "(axis", "(panasonic", "(foscam" and
// "(dlink" that the lower-cased alias contains; the empty set (every make) when none.
TRVCameraTypes CameraTypesFromAlias(const QString& LowerAlias);

// The controller's trace: writes nothing.
void CamListLog(const QString& Context, const QString& Message);

// The main window sets this once the program is ending: a wait for a stopped stream
// that returns then starts nothing more. Also reads true while Qt is closing down.
void SetApplicationTerminated(bool Terminated);
bool ApplicationTerminated();
