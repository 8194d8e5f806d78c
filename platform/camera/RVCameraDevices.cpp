// Webcams and the camera search by make, as the component's worker threads run them.

#include "platform/camera/CameraSearch.h"
#include "platform/camera/CameraWorker.h"
#include "platform/camera/RVCamera.h"
#include "platform/camera/V4l2Device.h"

#include <algorithm>

void TRVCamera::ListWebcams(QStringList& list)
{
    for (const TV4l2Node& node : ListCaptureNodes())
        list.append(QString::fromUtf8(node.Name.c_str()));
}

TRVCamera::TSearchResult TRVCamera::RunSearch(TCameraWorker& worker, const TSearchJob& job)
{
    TCameraSearchRequest request;
    request.Host = job.Host;
    request.Port = job.Port;
    request.UserName = job.UserName;
    request.UserPassword = job.UserPassword;
    request.Agent = job.Agent;
    request.Makes = job.Types;
    request.ConnectTimeout = std::min(request.ConnectTimeout, job.ConnectTimeout);
    TSearchResult result;
    if (const auto url = SearchCameraByMake(request, [&worker] { return worker.Aborted(); })) {
        result.Status = rvsrFound;
        result.URL = QString::fromStdString(*url);
    }
    return result;
}
