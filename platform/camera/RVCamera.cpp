/*
 * Carries out the camera component's commands on the user-interface thread. Each stream or search
 * runs as a TCameraWorker that shares FHub, and it is kept in FStreams or FSearches until Reap
 * drops it once it has finished. Worker-side events reach the handlers through FQueue.Call, and
 * WaitForVideo and WaitForSearch block inside FQueue.Wait. A new worker is handed a copy of the
 * earlier workers of its kind (job.Before, before), taken before it is added. The error text is
 * written from the worker side, so it goes through FErrorMutex.
 */
#include "platform/camera/RVCamera.h"

#include "platform/camera/CameraOutput.h"
#include "platform/camera/CameraSearchRun.h"
#include "platform/camera/CameraStream.h"
#include "platform/camera/CameraStreamRun.h"
#include "platform/camera/CameraUrl.h"
#include "platform/camera/CameraWorker.h"

#include <algorithm>

namespace
{

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

std::function<void(QStringList&)> TRVCamera::WebcamListerForTests;

// FQueue is declared before FHub, so it is already built when the hub is given it; reordering
// those members would break this.
TRVCamera::TRVCamera(QObject* parent)
    : QObject(parent)
    , FHub(std::make_shared<TWorkerHub>(FQueue))
    , FOutput(std::make_shared<TCameraOutput>())
{
}

TRVCamera::~TRVCamera()
{
    // Every worker is asked to stop before the queue is closed and before the clears release this
    // object's references to the workers.
    Abort();
    FQueue.Close();
    FStreams.clear();
    FSearches.clear();
}

TStreamConfig TRVCamera::MakeConfig(const QString& url) const
{
    TStreamConfig config;
    const std::string host = Utf8(CameraHost);
    config.Url = ResolveAddress(Utf8(url), host, CameraPort);
    config.IsFile = SourceKindOf(config.Url) == TSourceKind::File;
    config.UserName = Utf8(UserName);
    config.UserPassword = Utf8(UserPassword);
    // Image addresses are taken only while CycleVideoImages is set, and empty entries are skipped,
    // so a list of blanks gives no ImageUrls.
    if (CycleVideoImages) {
        for (const QString& image : VideoImagesURLs) {
            if (!image.isEmpty())
                config.ImageUrls.push_back(ResolveAddress(Utf8(image), host, CameraPort));
        }
    }
    config.Agent = Utf8(Agent);
    config.ConnectTimeout = ConnectTimeout;
    config.ReadTimeout = ReadTimeout;
    config.StillImageInterval = StillImageInterval;
    config.ReconnectPauses = ReconnectPauses;
    return config;
}

void TRVCamera::PlayVideoStream()
{
    // Finished workers are dropped first. Then a single live stream not asked to stop makes the
    // call do nothing, while a stream still stopping stays in FStreams and becomes part of the new
    // job's Before.
    Reap(FStreams);
    for (const auto& stream : FStreams) {
        if (!stream->Aborted())
            return;
    }
    StartStream(std::make_unique<TStreamConfig>(MakeConfig(URL)), DeviceType == rvdtWebCamera);
}

void TRVCamera::PlayVideoFile(const QString& FileName)
{
    Reap(FStreams);
    for (const auto& stream : FStreams) {
        if (!stream->Aborted())
            return;
    }
    TStreamConfig config = MakeConfig(QString());
    // The file name is used as given, not resolved against CameraHost; MakeConfig is called only
    // for the other settings.
    config.Url = Utf8(FileName);
    config.IsFile = true;
    config.ImageUrls.clear();
    StartStream(std::make_unique<TStreamConfig>(std::move(config)), false);
}

void TRVCamera::StartStream(std::unique_ptr<TStreamConfig> config, bool webcam)
{
    TStreamJob job;
    job.Config = std::move(config);
    job.Webcam = webcam;
    job.WebcamIndex = VideoDeviceIndex;
    // The frame handlers are copied into the job here, so changing OnGetImage later does not reach
    // a running stream; the notify handlers below are instead read when the queued call runs.
    job.OnGetImage = OnGetImage;
    job.OnImageRows = OnImageRows;
    job.Sender = this;
    job.Output = FOutput;
    job.Before = FStreams;
    auto worker = std::make_shared<TCameraWorker>(FHub);
    worker->Start([this, job = std::move(job)](TCameraWorker& self) {
        TStreamEvents events;
        events.VideoStart = [this] {
            FQueue.Call([this] {
                if (OnVideoStart)
                    OnVideoStart(this);
            });
        };
        events.FirstFrame = [this] {
            FQueue.Call([this] {
                if (OnStartVideoStream)
                    OnStartVideoStream(this);
            });
        };
        events.End = [this](int status, const std::string& error) {
            // The error is stored on the worker side before the end event is queued, so ErrorText
            // already holds this stream's error when OnEndVideoStream runs.
            SetError(error);
            FQueue.Call([this, status] {
                if (OnEndVideoStream)
                    OnEndVideoStream(this, status);
            });
        };
        RunStream(self, job, events);
    });
    // Before was copied from FStreams above, so it never lists this worker itself.
    FStreams.push_back(std::move(worker));
}

void TRVCamera::Abort()
{
    for (const auto& stream : FStreams)
        stream->Abort();
    for (const auto& search : FSearches)
        search->Abort();
}

bool TRVCamera::Aborting() const
{
    auto stopping = [](const auto& w) { return w->Aborted() && !w->Finished(); };
    return std::any_of(FStreams.begin(), FStreams.end(), stopping)
        || std::any_of(FSearches.begin(), FSearches.end(), stopping);
}

bool TRVCamera::AnyRunning(const std::vector<std::shared_ptr<TCameraWorker>>& workers)
{
    return std::any_of(workers.begin(), workers.end(), [](const auto& w) { return !w->Finished(); });
}

bool TRVCamera::IsVideoPlaying() const
{
    return AnyRunning(FStreams);
}

void TRVCamera::Reap(std::vector<std::shared_ptr<TCameraWorker>>& workers)
{
    workers.erase(
        std::remove_if(workers.begin(), workers.end(), [](const auto& w) { return w->Finished(); }), workers.end());
}

void TRVCamera::WaitForVideo()
{
    // Only the streams running now: one started by a handler inside the wait is not awaited.
    const std::vector<std::shared_ptr<TCameraWorker>> awaited = FStreams;
    FQueue.Wait([&] { return !AnyRunning(awaited); });
    // Only finished workers are removed, so a stream that a handler started during the wait stays
    // listed.
    Reap(FStreams);
}

bool TRVCamera::StopRequestedOnThisThread()
{
    return TCameraWorker::CurrentAborted();
}

QString TRVCamera::ErrorText() const
{
    std::lock_guard lock(FErrorMutex);
    return QString::fromStdString(FError);
}

void TRVCamera::SetError(std::string error)
{
    std::lock_guard lock(FErrorMutex);
    FError = std::move(error);
}

std::unique_ptr<TRVMBitmap> TRVCamera::GetSnapShot() const
{
    return FOutput->Snapshot();
}

void TRVCamera::SearchCamera(TRVCameraTypes CameraTypes)
{
    Reap(FSearches);
    // Earlier searches are asked to stop instead of blocking the new one, and they are still
    // passed to the new worker in before.
    for (const auto& search : FSearches)
        search->Abort();
    TCameraSearchRequest request;
    request.Host = Utf8(CameraHost);
    request.Port = CameraPort;
    request.UserName = Utf8(UserName);
    request.UserPassword = Utf8(UserPassword);
    request.Agent = Utf8(Agent);
    request.Makes = CameraTypes;
    // The property can only shorten the request's own connect bound: a longer ConnectTimeout
    // leaves the request's value.
    request.ConnectTimeout = std::min(request.ConnectTimeout, ConnectTimeout);
    URL.clear();
    FSearching = true;
    std::vector<std::shared_ptr<TCameraWorker>> before = FSearches;
    auto worker = std::make_shared<TCameraWorker>(FHub);
    worker->Start([this, request, before](TCameraWorker& self) {
        const std::optional<std::string> found = RunSearchThread(self, before, request);
        // self is taken by reference, and the queued call compares it with the newest worker in
        // FSearches. If search A and then search B were started, A's completion finds B last and
        // leaves FSearching set.
        FQueue.Call([this, found, &self] {
            if (found)
                URL = QString::fromStdString(*found);
            // A newer search keeps the flag until its own end.
            if (!FSearches.empty() && FSearches.back().get() == &self)
                FSearching = false;
            if (OnSearchComplete)
                OnSearchComplete(this, found ? rvsrFound : rvsrNotFound);
        });
    });
    FSearches.push_back(std::move(worker));
}

bool TRVCamera::IsSearchCamera() const
{
    return AnyRunning(FSearches);
}

void TRVCamera::WaitForSearch()
{
    const std::vector<std::shared_ptr<TCameraWorker>> awaited = FSearches;
    FQueue.Wait([&] { return !AnyRunning(awaited); });
    Reap(FSearches);
}

void TRVCamera::FillVideoDeviceList(QStringList& List)
{
    // The list is cleared here so the test hook and ListWebcams only need to append.
    List.clear();
    if (WebcamListerForTests)
        WebcamListerForTests(List);
    else
        ListWebcams(List);
}
