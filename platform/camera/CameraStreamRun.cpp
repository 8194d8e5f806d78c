#include "platform/camera/CameraStreamRun.h"

#include "platform/camera/CameraOutput.h"
#include "platform/camera/CameraWorker.h"
#include "platform/camera/V4l2Device.h"

#include <pthread.h>

#include <optional>

namespace
{

// What one stream's source sees; lives on the stream's worker thread.
class TStreamRun final : public TStreamContext
{
public:
    TStreamRun(TCameraWorker& worker, const TStreamConfig& config, const TStreamJob& job, const TStreamEvents& events)
        : FWorker(worker)
        , FConfig(config)
        , FJob(job)
        , FEvents(events)
    {
    }

    const TStreamConfig& Config() const override { return FConfig; }
    bool Aborted() const override { return FWorker.Aborted(); }
    bool Sleep(std::chrono::milliseconds time) override { return FWorker.Sleep(time); }

    std::shared_ptr<TRVMBitmap> NextFrame() override
    {
        auto buffer = FreeBuffer();
        // Whatever was begun on this buffer's rows is of an earlier frame.
        FrameRows(*buffer, 0);
        return buffer;
    }

    void FrameRows(const TRVMBitmap& frame, int32_t rows) override
    {
        if (FJob.OnImageRows) {
            try {
                FJob.OnImageRows(FJob.Sender, frame, rows);
            } catch (...) {
                // The frame event then takes the frame whole.
            }
        }
        FJob.Output->FrameRows(frame, rows);
    }

    void Deliver(std::shared_ptr<TRVMBitmap> frame) override
    {
        if (Aborted())
            return;
        if (!FStarted) {
            FStarted = true;
            FEvents.FirstFrame();
            if (Aborted())
                return;
        }
        if (FJob.OnGetImage) {
            try {
                FJob.OnGetImage(FJob.Sender, frame.get());
            } catch (...) {
                return; // a frame the handler failed on is not shown
            }
        }
        FJob.Output->Publish(frame);
    }

private:
    std::shared_ptr<TRVMBitmap> FreeBuffer()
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

    TCameraWorker& FWorker;
    const TStreamConfig& FConfig;
    const TStreamJob& FJob;
    const TStreamEvents& FEvents;
    std::vector<std::shared_ptr<TRVMBitmap>> FPool;
    bool FStarted = false;
};

// The still-image or stream choice, and the chances a camera that played and then
// dropped gets to come back, further and further apart.
TSourceResult RunSource(TStreamRun& run, bool webcam)
{
    if (webcam)
        return RunAvSource(run);
    const TStreamConfig& config = run.Config();
    TSourceResult lost;
    size_t retry = 0;
    for (;;) {
        TSourceResult result;
        if (config.ImageUrls.empty()) {
            result = RunAvSource(run);
            if (result.StillPicture) {
                const bool shown = result.DeliveredFrames;
                result = RunStillSource(run, { config.Url });
                result.DeliveredFrames = result.DeliveredFrames || shown;
            }
        } else {
            result = RunStillSource(run, config.ImageUrls);
        }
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

// A webcam's node is looked up when it starts: devices come and go.
std::optional<TStreamConfig> WebcamConfig(const TStreamJob& job, TSourceResult& result)
{
    const std::vector<TV4l2Node> nodes = ListCaptureNodes();
    if (job.WebcamIndex >= 0 && static_cast<size_t>(job.WebcamIndex) < nodes.size()) {
        TStreamConfig config = *job.Config;
        config.WebcamDevice = nodes[static_cast<size_t>(job.WebcamIndex)].Path;
        return config;
    }
    result.Status = rvssNoDevice;
    result.Error
        = nodes.empty() ? "No webcam is connected" : "There is no webcam number " + std::to_string(job.WebcamIndex + 1);
    return std::nullopt;
}

} // namespace

void RunStream(TCameraWorker& worker, const TStreamJob& job, const TStreamEvents& events)
{
    pthread_setname_np(pthread_self(), "camera-stream");
    for (const auto& previous : job.Before) {
        if (!worker.WaitFinished(*previous))
            break;
    }
    events.VideoStart();
    TSourceResult result;
    std::optional<TStreamConfig> webcam;
    if (job.Webcam && !worker.Aborted())
        webcam = WebcamConfig(job, result);
    if (!worker.Aborted() && result.Status == rvssOK) {
        if (!job.Webcam && job.Config->Url.empty() && job.Config->ImageUrls.empty()) {
            result.Status = rvssNoDevice;
            result.Error = "No camera address is set";
        } else {
            TStreamRun run(worker, webcam ? *webcam : *job.Config, job, events);
            try {
                result = RunSource(run, job.Webcam);
            } catch (const std::exception& e) {
                result.Status = rvssStreamLost;
                result.Error = e.what();
            }
        }
    }
    const int status = worker.Aborted() ? rvssOK : result.Status;
    events.End(status, status == rvssOK ? std::string() : result.Error);
}
