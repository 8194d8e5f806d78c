#pragma once
// One stream's thread, step by step: wait for the streams still stopping, tell the
// camera the stream starts, find a webcam's node, run the source (the still-image or
// stream choice and the reconnects after a drop are made here), tell the camera how it
// ended.

#include "platform/camera/CameraStream.h"
#include "platform/camera/RVCameraTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class TCameraOutput;
class TCameraWorker;

struct TStreamJob {
    std::shared_ptr<const TStreamConfig> Config;
    bool Webcam = false;
    int WebcamIndex = 0; // a position of the webcam list
    TRVImageEvent OnGetImage;
    TRVImageRowsEvent OnImageRows;
    QObject* Sender = nullptr; // the camera, as the frame event's sender
    std::shared_ptr<TCameraOutput> Output;
    std::vector<std::shared_ptr<TCameraWorker>> Before; // streams that end before this one begins
};

// What the stream tells its camera. Each runs on the user-interface thread and the
// stream waits until it has run.
struct TStreamEvents {
    std::function<void()> VideoStart;
    std::function<void()> FirstFrame;
    // Status 0 for an end asked for or a file's end; error is empty then.
    std::function<void(int status, const std::string& error)> End;
};

// The body of a stream's worker thread.
void RunStream(TCameraWorker& worker, const TStreamJob& job, const TStreamEvents& events);
