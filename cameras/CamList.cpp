/*
 * Drives the main window's camera from the camera choice. Load rebuilds the entries from
 * CameraListLines and fills the combo box with webcams first, then the entries' aliases. Select
 * turns a combo position back into a webcam index or an entry, and SelectIPCamera copies that
 * entry into the camera, then either starts a search or plays the stream. Every status text goes
 * out through OnStatusChange, and the stream handlers set a status before forwarding to the
 * matching callback. One global loader exists between CamListInitialization and
 * CamListFinalization, and a file-wide flag, together with Qt's closing-down state, tells the
 * waits to start nothing more.
 */
#include "cameras/CamList.h"

#include "cameras/SampleCamList.h"
#include "platform/rtl/InvalidCast.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>

#include <stdexcept>
#include <string>

std::unique_ptr<TCamListLoader> CamListLoader;

namespace
{

// Set only by SetApplicationTerminated and read by ApplicationTerminated.
bool terminated = false;

const QString STS_SEARCH = QStringLiteral("Connecting to the camera...");
const QString STS_STOPPING = QStringLiteral("Stopping video stream...");
const QString STS_RUNNING = QStringLiteral("Playing video stream...");
const QString STS_PRESENT = QStringLiteral("Camera exists");
const QString STS_NOTFOUND = QStringLiteral("Camera is not found");

// Holds the combo box's repaints until the refill is over, on every path.
class TUpdateBracket
{
public:
    // Records the previous updates state so the destructor restores it instead of forcing repaints
    // on.
    explicit TUpdateBracket(QComboBox& box)
        : FBox(box)
        , FUpdatesWereEnabled(box.updatesEnabled())
    {
        FBox.setUpdatesEnabled(false);
    }
    ~TUpdateBracket() { FBox.setUpdatesEnabled(FUpdatesWereEnabled); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    QComboBox& FBox;
    bool FUpdatesWereEnabled;
};

// A null Sender gives null without throwing; only a non-null object of another class raises the
// cast error.
TRVCamera* AsCamera(QObject* Sender)
{
    if (!Sender)
        return nullptr;
    auto* camera = qobject_cast<TRVCamera*>(Sender);
    if (!camera)
        throw rtl::EInvalidCast();
    return camera;
}

// Items are kept as they stand; a ";" at the very end adds nothing.
void SplitVideoImages(const QString& urls, QStringList& list)
{
    // Example: "a;b;" gives "a", "b"; ";a" gives "", "a"; "a;;b" gives "a", "", "b".
    QString rest = urls;
    while (!rest.isEmpty()) {
        const qsizetype semicolon = rest.indexOf(u';');
        const QString item = semicolon >= 0 ? rest.left(semicolon) : rest;
        // Removing one past the item also takes its ";"; for the last item this reaches past the
        // end, which QString clamps, so rest becomes empty and the loop ends.
        rest.remove(0, item.size() + 1);
        list.append(item);
    }
}

// Defined after CamListLoader in this file, so it is destroyed first and resets the loader while
// the pointer still exists; a reset of an empty pointer does nothing.
struct Finalization {
    ~Finalization() { CamListFinalization(); }
} finalization;

} // namespace

TCamListLoader::TCamListLoader() = default;

TCamListLoader::~TCamListLoader()
{
    ClearList();
}

void TCamListLoader::ClearList()
{
    FList.clear();
}

void TCamListLoader::Load(QComboBox* CamList, bool OnlyControllable, bool OnlyWebCamera)
{
    if (!CamList)
        throw std::invalid_argument("No camera choice to fill");
    // Entries from a previous Load are dropped before the rebuild.
    ClearList();
    if (!OnlyWebCamera) {
        for (const QString& line : CameraListLines) {
            bool controllable = false;
            // The eighth field is read only when filtering, because ReadCameraLine fills
            // controllable only when given a pointer.
            auto entry = std::make_unique<TCamStruct>(ReadCameraLine(line, OnlyControllable ? &controllable : nullptr));
            if (OnlyControllable && !controllable)
                continue;
            FList.push_back(std::move(entry));
        }
    }

    // No signal at all while refilling: only the user's choice may start a camera.
    const QSignalBlocker quiet(CamList);
    // The clear runs under the signal blocker, so removing the old items reports no change of
    // selection.
    CamList->clear();
    TUpdateBracket bracket(*CamList);
    // Webcams are listed unless only controllable network cameras are wanted; with OnlyWebCamera
    // the entries were skipped above, so the box then holds webcams alone.
    if (OnlyWebCamera || !OnlyControllable) {
        QStringList webcams;
        {
            // The temporary camera only enumerates devices and is destroyed before the items are
            // added.
            TRVCamera lister;
            lister.DeviceType = rvdtWebCamera;
            lister.FillVideoDeviceList(webcams);
        }
        CamList->addItems(webcams);
        // Counted while the box holds only webcams, this is the boundary Select uses: with 2
        // webcams and 3 entries, positions 0 and 1 are webcams and positions 2 to 4 are entries 0
        // to 2.
        FUSBDeviceCount = static_cast<int32_t>(CamList->count());
    } else {
        FUSBDeviceCount = 0;
    }
    for (const auto& entry : FList)
        CamList->addItem(entry->Alias);
    // No item is selected at the end, so no camera starts until the user picks one.
    CamList->setCurrentIndex(-1);
}

void TCamListLoader::Select(int32_t Index, TRVCamera* RVCamera)
{
    // Example: with FUSBDeviceCount 2, Index 3 selects entry 1.
    if (Index < FUSBDeviceCount) {
        RVCamera->DeviceType = rvdtWebCamera;
        RVCamera->VideoDeviceIndex = Index;
        RunCamera(RVCamera);
    } else {
        RVCamera->DeviceType = rvdtIPCamera;
        SelectIPCamera(RVCamera, Index - FUSBDeviceCount);
    }
}

void TCamListLoader::SelectIPCamera(TRVCamera* RVCamera, int32_t Index)
{
    // A selection made while the camera is still aborting does nothing.
    if (RVCamera->Aborting())
        return;
    // Any running search or stream is aborted and waited out before the camera is changed;
    // handlers may run nested during these waits.
    if (RVCamera->IsSearchCamera()) {
        RVCamera->Abort();
        RVCamera->WaitForSearch();
    }
    if (RVCamera->IsVideoPlaying()) {
        RVCamera->Abort();
        RVCamera->WaitForVideo();
        // If the program began ending during the wait, nothing new is started.
        if (ApplicationTerminated())
            return;
    }

    QString alias;
    if (Index >= 0) {
        // An out-of-range index throws before any camera field has been changed.
        if (static_cast<size_t>(Index) >= FList.size())
            throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
        const TCamStruct entry = *FList[static_cast<size_t>(Index)];
        RVCamera->URL = entry.URL;
        RVCamera->CameraHost = entry.Host;
        RVCamera->CameraPort = entry.Port;
        RVCamera->UserName = entry.UserName;
        RVCamera->UserPassword = entry.UserPassword;
        // Lower-cased with the user's locale for the pattern test in CameraTypesFromAlias; with a
        // negative Index the alias stays empty, which gives the empty set of makes.
        alias = QLocale().toLower(entry.Alias);
        RVCamera->VideoImagesURLs.clear();
        // The old still-image list is cleared first so a previous entry's addresses do not remain;
        // cycling is on exactly when the entry has such a list.
        RVCamera->CycleVideoImages = !entry.VideoImagesURLs.isEmpty();
        SplitVideoImages(entry.VideoImagesURLs, RVCamera->VideoImagesURLs);
    }

    // A host, either from the entry or kept from before when Index is negative, means search
    // first, and SearchComplete later starts the stream; without a host the camera plays its URL
    // directly.
    if (!RVCamera->CameraHost.isEmpty()) {
        RVCamera->SearchCamera(CameraTypesFromAlias(alias));
        SetStatus(RVCamera, STS_SEARCH);
    } else {
        RunCamera(RVCamera);
    }
    // Controls stay disabled while a search runs; SearchComplete enables them again for the
    // selected camera.
    if (OnEnableControls)
        OnEnableControls(!RVCamera->Searching());
}

// Shared by RunCamera and PlayFile: a playing stream is stopped and waited out, then "running" is
// reported and start is called; if termination happens during the wait, start is skipped.
void TCamListLoader::StopAndStart(TRVCamera* RVCamera, const std::function<void()>& start)
{
    if (RVCamera->IsVideoPlaying()) {
        SetStatus(RVCamera, STS_STOPPING);
        RVCamera->Abort();
        RVCamera->WaitForVideo();
        if (ApplicationTerminated())
            return;
    }
    SetStatus(RVCamera, STS_RUNNING);
    start();
}

void TCamListLoader::RunCamera(TRVCamera* RVCamera)
{
    StopAndStart(RVCamera, [RVCamera] { RVCamera->PlayVideoStream(); });
}

void TCamListLoader::PlayFile(TRVCamera* RVCamera, const QString& Filename)
{
    // Capturing Filename by reference holds because start runs inside StopAndStart, before
    // PlayFile returns.
    StopAndStart(RVCamera, [RVCamera, &Filename] { RVCamera->PlayVideoFile(Filename); });
}

void TCamListLoader::SearchComplete(TRVCamera* RVCamera, int32_t Status, bool IsSelectedCamera)
{
    if (IsSelectedCamera && OnEnableControls)
        OnEnableControls(true);
    // Status 0 means the camera was found, so its stream is started; any other value only reports
    // it missing.
    if (Status == 0) {
        SetStatus(RVCamera, STS_PRESENT);
        RunCamera(RVCamera);
    } else {
        SetStatus(RVCamera, STS_NOTFOUND);
    }
}

void TCamListLoader::DoOnEndVideoStream(QObject* Sender, int32_t Status)
{
    TRVCamera* camera = AsCamera(Sender);
    // Status 0 is a normal end of the stream; any other value is reported as an error.
    SetStatus(camera, Status == 0 ? QStringLiteral("Video stream is finished") : QStringLiteral("Video stream error"));
    if (OnEndVideoStream)
        OnEndVideoStream(Sender, Status);
}

void TCamListLoader::DoOnVideoStart(QObject* Sender)
{
    TRVCamera* camera = AsCamera(Sender);
    SetStatus(camera, QStringLiteral("Preparing to receive video..."));
    if (OnVideoStart)
        OnVideoStart(Sender);
}

void TCamListLoader::DoOnStartVideoStream(QObject* Sender)
{
    TRVCamera* camera = AsCamera(Sender);
    SetStatus(camera, QStringLiteral("Playing"));
    if (OnStartVideoStream)
        OnStartVideoStream(Sender);
}

void TCamListLoader::SetStatus(TRVCamera* RVCamera, const QString& Status)
{
    if (OnStatusChange)
        OnStatusChange(RVCamera, Status);
}

void CamListInitialization()
{
    // Repeated calls keep the existing loader.
    if (!CamListLoader)
        CamListLoader = std::make_unique<TCamListLoader>();
}

void CamListFinalization()
{
    CamListLoader.reset();
}

TRVCameraTypes CameraTypesFromAlias(const QString& LowerAlias)
{
    static const struct {
        const char16_t* Pattern;
        TRVCameraTypes Types;
    } makes[] = {
        { u"(axis", rvctAxis },
        { u"(panasonic", rvctPanasonic },
        { u"(foscam", rvctFoscam },
        { u"(dlink", rvctDLink },
    };
    // The first pattern in table order wins when an alias contains several; each pattern includes
    // the opening parenthesis, so a bare make name does not match.
    for (const auto& make : makes) {
        if (LowerAlias.contains(QStringView(make.Pattern)))
            return make.Types;
    }
    return 0;
}

void CamListLog(const QString&, const QString&)
{
}

void SetApplicationTerminated(bool Terminated)
{
    terminated = Terminated;
}

bool ApplicationTerminated()
{
    // Reads true once the flag is set, or while Qt is closing down even if the flag was never set.
    return terminated || QCoreApplication::closingDown();
}
