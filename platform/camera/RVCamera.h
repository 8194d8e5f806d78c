#pragma once
// One frame's way:
//
//   worker thread (CameraStreamRun: RunStream)      user-interface thread
//   ------------------------------------------      ---------------------
//   source reads and decodes to BGRA (AvSource,
//     MjpegParts + JpegDecoder, StillSource)
//   OnGetImage: the detector compares it with the
//     frame before under CriticalSection and
//     sets FDetected
//   TCameraOutput::Publish: the last picture for
//     the snapshot, then each view (TFrameSink):
//     OnPaint (the detector's outline) drawn on
//     the shared frame, scaled once to its size
//     on screen, one repaint asked for  -------->   TRVCamView::paintEvent draws that picture
//                                                   TimerAlarm reads FDetected: sound,
//                                                    snapshot (GetSnapShot), status
//
// The camera component: plays a network camera (an HTTP MJPEG stream, a still
// picture polled at a steady pace, several still pictures in turn, RTSP), a webcam
// (V4L2, by its position in FillVideoDeviceList) or a local file, each stream on a
// worker thread of its own, and searches a host and port for a camera by make.
//
// Threads:
// - Properties, commands and waits belong to the user-interface thread.
// - OnGetImage runs on the stream's worker thread, once per frame, before the frame
//   goes to the view and the snapshot. It is taken when the stream starts.
// - OnImageRows runs there too, while a frame is decoded, as its rows become final
//   (0 when a new frame begins), so work on them can start while they are fresh in the
//   cache. Taken when the stream starts.
// - OnVideoStart, OnStartVideoStream, OnEndVideoStream and OnSearchComplete run on
//   the user-interface thread; the worker waits until each has run, and holds no
//   lock meanwhile. They run from the event loop, or inside WaitForVideo and
//   WaitForSearch, which run these calls and nothing else while they block.
// - Abort returns at once; a stream then ends within a bounded time whatever it is
//   doing (connecting, stalled, reading), and its end event reports Status 0.
//
// A stream raises OnVideoStart, then OnStartVideoStream with its first frame, then
// OnEndVideoStream exactly once: Status 0 for an end asked for or a file's end, an
// error code of TRVStreamStatus otherwise (ErrorText() tells the reason without any
// login). A drop of a camera that was playing is bridged by reconnects after the
// pauses of ReconnectPauses, each longer than the one before (a camera that reboots
// is gone for half a minute), before the stream ends with its error; a stop ends
// the pauses at once.
//
// The view shows this camera's frames once it is given the camera as its source:
// TRVCamView::SetVideoSource(camera).

#include "platform/camera/RVCameraTypes.h"
#include "platform/camera/RVMBitmap.h"
#include "platform/camera/UiCallQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCameraOutput;
class TCameraWorker;
class TRVCamView;
struct TStreamConfig;
struct TWorkerHub;

class TRVCamera : public QObject
{
    Q_OBJECT

public:
    explicit TRVCamera(QObject* parent = nullptr);
    // Stops every stream and search and waits for their threads; their pending
    // events are dropped.
    ~TRVCamera() override;

    // --- What to play. Read when a stream or search starts.
    TRVDeviceType DeviceType = rvdtIPCamera;
    // http(s)://, rtsp(s)://, file: or a plain path. Empty with CameraHost set:
    // http://CameraHost:CameraPort/; a path alone ("/video.mjpg") is taken on CameraHost.
    QString URL;
    QString CameraHost;
    uint16_t CameraPort = 80;
    // The login, sent as HTTP Basic or Digest (or in the RTSP address); never shown.
    QString UserName;
    QString UserPassword;
    // Still pictures fetched in turn instead of URL while CycleVideoImages is set.
    QStringList VideoImagesURLs;
    bool CycleVideoImages = false;
    TRVCommandMode CommandMode = rvsmNoWait;
    // The HTTP User-Agent.
    QString Agent = QStringLiteral("IP Camera");
    // The webcam to play: a position of FillVideoDeviceList's list.
    int VideoDeviceIndex = 0;

    // --- Bounds of a network stream.
    std::chrono::milliseconds ConnectTimeout { 10000 };
    std::chrono::milliseconds ReadTimeout { 10000 }; // silence that ends a stream, a webcam's too
    std::chrono::milliseconds StillImageInterval { 200 };
    // One reconnect after each pause; a reconnect that shows pictures starts them over.
    std::vector<std::chrono::milliseconds> ReconnectPauses { std::chrono::seconds(1), std::chrono::seconds(2),
        std::chrono::seconds(4), std::chrono::seconds(8), std::chrono::seconds(15) };

    // --- Events (see above for their threads).
    TRVImageEvent OnGetImage;
    TRVImageRowsEvent OnImageRows;
    TNotifyEvent OnVideoStart;
    TNotifyEvent OnStartVideoStream;
    TRVCamDoneEvent OnEndVideoStream;
    TRVCamDoneEvent OnSearchComplete;

    // --- Streams.
    // Starts the stream of the current device kind and returns at once. While a
    // stream plays (and is not being stopped) nothing happens; a stream still
    // stopping is awaited by the new one's worker before it begins.
    void PlayVideoStream();
    // As PlayVideoStream, for a local file played at its own pace.
    void PlayVideoFile(const QString& FileName);
    // Asks every stream and search to stop; returns at once.
    void Abort();
    // True while a stop that Abort began is still under way.
    bool Aborting() const;
    // True while a stream's thread runs.
    bool IsVideoPlaying() const;
    // Blocks until every stream's thread has ended, running the calls the camera's
    // threads queue for this thread meanwhile.
    void WaitForVideo();
    // On a stream's worker thread (inside OnGetImage): true once that stream was asked
    // to stop, so long work on a frame can end early. False on any other thread.
    static bool StopRequestedOnThisThread();
    // Why the last stream ended with an error; empty after a normal end.
    QString ErrorText() const;

    // An owned copy of the last picture shown (before any filter or outline): a 0 x 0
    // picture before the first frame.
    std::unique_ptr<TRVMBitmap> GetSnapShot() const;

    // --- Search and webcams.
    // Starts probing CameraHost:CameraPort for a camera of the given makes (0: any)
    // and returns at once: Searching() is set and URL cleared; OnSearchComplete
    // follows on this thread with rvsrFound (URL then holds the stream's address)
    // or rvsrNotFound.
    void SearchCamera(TRVCameraTypes CameraTypes);
    // True from SearchCamera until just before OnSearchComplete runs.
    bool Searching() const { return FSearching; }
    // True while a search's thread runs.
    bool IsSearchCamera() const;
    // Blocks until every search's thread has ended, running queued calls meanwhile.
    void WaitForSearch();
    // Clears the list, then adds one name per webcam; position i is VideoDeviceIndex i.
    void FillVideoDeviceList(QStringList& List);
    // When set, lists the webcams in place of the devices (machines without any).
    static std::function<void(QStringList&)> WebcamListerForTests;

    // The frames' destination, shared with the views that show this camera.
    const std::shared_ptr<TCameraOutput>& Output() const { return FOutput; }

private:
    void StartStream(std::unique_ptr<TStreamConfig> config, bool webcam);
    TStreamConfig MakeConfig(const QString& url) const;
    void Reap(std::vector<std::shared_ptr<TCameraWorker>>& workers);
    static bool AnyRunning(const std::vector<std::shared_ptr<TCameraWorker>>& workers);
    static void ListWebcams(QStringList& list);

    void SetError(std::string error);

    TUiCallQueue FQueue;
    std::shared_ptr<TWorkerHub> FHub;
    std::shared_ptr<TCameraOutput> FOutput;
    std::vector<std::shared_ptr<TCameraWorker>> FStreams;
    std::vector<std::shared_ptr<TCameraWorker>> FSearches;
    bool FSearching = false;
    mutable std::mutex FErrorMutex;
    std::string FError;
};
