#include "platform/camera/RVCamera.h"

#include "platform/camera/CameraOutput.h"
#include "platform/camera/CameraStream.h"
#include "platform/camera/CameraUrl.h"
#include "platform/camera/CameraWorker.h"
#include "platform/camera/V4l2Device.h"

#include <algorithm>
#include <optional>

namespace
{

// What one stream's source sees; lives on the stream's worker thread.
class TStreamRun final : public TStreamContext
{
public:
    TStreamRun(TCameraWorker& worker, const TStreamConfig& config, TRVImageEvent onGetImage, QObject* sender,
        TCameraOutput& output, std::function<void()> firstFrame)
        : FWorker(worker)
        , FConfig(config)
        , FOnGetImage(std::move(onGetImage))
        , FSender(sender)
        , FOutput(output)
        , FFirstFrame(std::move(firstFrame))
    {
    }

    const TStreamConfig& Config() const override { return FConfig; }
    bool Aborted() const override { return FWorker.Aborted(); }
    bool Sleep(std::chrono::milliseconds time) override { return FWorker.Sleep(time); }

    std::shared_ptr<TRVMBitmap> NextFrame() override
    {
        // A buffer only this pool holds is free: the view and the snapshot let go of old frames.
        for (auto& buffer : FPool) {
            if (buffer.use_count() == 1)
                return buffer;
        }
        auto buffer = std::make_shared<TRVMBitmap>();
        if (FPool.size() < 4)
            FPool.push_back(buffer);
        return buffer;
    }

    void Deliver(std::shared_ptr<TRVMBitmap> frame) override
    {
        if (Aborted())
            return;
        if (!FStarted) {
            FStarted = true;
            FFirstFrame();
            if (Aborted())
                return;
        }
        if (FOnGetImage) {
            try {
                FOnGetImage(FSender, frame.get());
            } catch (...) {
                return; // a frame the handler failed on is not shown
            }
        }
        FOutput.Publish(std::move(frame));
    }

private:
    TCameraWorker& FWorker;
    const TStreamConfig& FConfig;
    TRVImageEvent FOnGetImage;
    QObject* FSender;
    TCameraOutput& FOutput;
    std::function<void()> FFirstFrame;
    std::vector<std::shared_ptr<TRVMBitmap>> FPool;
    bool FStarted = false;
};

// A camera that played and then dropped gets chances to come back, further and further apart.
TSourceResult RunNetworkSource(TStreamRun& run)
{
    const TStreamConfig& config = run.Config();
    TSourceResult lost;
    size_t retry = 0;
    for (;;) {
        TSourceResult result = config.ImageUrls.empty() ? RunAvSource(run) : RunStillSource(run, config.ImageUrls);
        if (run.Aborted() || result.Status == rvssOK || config.IsFile || result.Status == rvssAuthFailed)
            return result;
        if (result.DeliveredFrames) {
            lost = result;
            retry = 0;
        } else if (lost.Status == rvssOK) {
            return result; // never played: nothing to bridge
        }
        if (retry >= config.ReconnectPauses.size() || !run.Sleep(config.ReconnectPauses[retry++]))
            return lost;
    }
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

std::function<void(QStringList&)> TRVCamera::WebcamListerForTests;

TRVCamera::TRVCamera(QObject* parent)
    : QObject(parent)
    , FHub(std::make_shared<TWorkerHub>(FQueue))
    , FOutput(std::make_shared<TCameraOutput>())
{
}

TRVCamera::~TRVCamera()
{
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
    config.Url = Utf8(FileName);
    config.IsFile = true;
    config.ImageUrls.clear();
    StartStream(std::make_unique<TStreamConfig>(std::move(config)), false);
}

void TRVCamera::StartStream(std::unique_ptr<TStreamConfig> config, bool webcam)
{
    std::vector<std::shared_ptr<TCameraWorker>> before = FStreams;
    auto worker = std::make_shared<TCameraWorker>(FHub);
    const int index = VideoDeviceIndex;
    std::shared_ptr<const TStreamConfig> shared(std::move(config));
    worker->Start([this, shared, before, webcam, index, onGetImage = OnGetImage](TCameraWorker& self) {
        for (const auto& previous : before) {
            if (!self.WaitFinished(*previous))
                break;
        }
        FQueue.Call([this] {
            if (OnVideoStart)
                OnVideoStart(this);
        });
        TSourceResult result;
        // A webcam's node is looked up when it starts: devices come and go.
        std::optional<TStreamConfig> webcamConfig;
        if (webcam && !self.Aborted()) {
            const std::vector<TV4l2Node> nodes = ListCaptureNodes();
            if (index >= 0 && static_cast<size_t>(index) < nodes.size()) {
                webcamConfig = *shared;
                webcamConfig->WebcamDevice = nodes[static_cast<size_t>(index)].Path;
            } else {
                result.Status = rvssNoDevice;
                result.Error = nodes.empty() ? "No webcam is connected"
                                             : "There is no webcam number " + std::to_string(index + 1);
            }
        }
        const TStreamConfig& source = webcamConfig ? *webcamConfig : *shared;
        if (!self.Aborted() && result.Status == rvssOK) {
            if (!webcam && shared->Url.empty() && shared->ImageUrls.empty()) {
                result.Status = rvssNoDevice;
                result.Error = "No camera address is set";
            } else {
                TStreamRun run(self, source, onGetImage, this, *FOutput, [this] {
                    FQueue.Call([this] {
                        if (OnStartVideoStream)
                            OnStartVideoStream(this);
                    });
                });
                try {
                    result = webcam ? RunAvSource(run) : RunNetworkSource(run);
                } catch (const std::exception& e) {
                    result.Status = rvssStreamLost;
                    result.Error = e.what();
                }
            }
        }
        const int status = self.Aborted() ? rvssOK : result.Status;
        SetError(status == rvssOK ? std::string() : result.Error);
        FQueue.Call([this, status] {
            if (OnEndVideoStream)
                OnEndVideoStream(this, status);
        });
    });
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
    for (const auto& search : FSearches)
        search->Abort();
    TSearchJob job;
    job.Host = Utf8(CameraHost);
    job.Port = CameraPort;
    job.UserName = Utf8(UserName);
    job.UserPassword = Utf8(UserPassword);
    job.Agent = Utf8(Agent);
    job.Types = CameraTypes;
    job.ConnectTimeout = ConnectTimeout;
    URL.clear();
    FSearching = true;
    std::vector<std::shared_ptr<TCameraWorker>> before = FSearches;
    auto worker = std::make_shared<TCameraWorker>(FHub);
    worker->Start([this, job, before](TCameraWorker& self) {
        for (const auto& previous : before) {
            if (!self.WaitFinished(*previous))
                break;
        }
        TSearchResult result;
        if (!self.Aborted())
            result = RunSearch(self, job);
        if (self.Aborted())
            result = TSearchResult();
        FQueue.Call([this, result, &self] {
            if (result.Status == rvsrFound)
                URL = result.URL;
            // A newer search keeps the flag until its own end.
            if (!FSearches.empty() && FSearches.back().get() == &self)
                FSearching = false;
            if (OnSearchComplete)
                OnSearchComplete(this, result.Status);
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
    List.clear();
    if (WebcamListerForTests)
        WebcamListerForTests(List);
    else
        ListWebcams(List);
}
