// Webcams and the camera search by make: the places the webcam layer and the
// search probes fill. Until then no webcam is listed or played, and every search
// ends at once as not found.

#include "platform/camera/CameraWorker.h"
#include "platform/camera/RVCamera.h"

void TRVCamera::ListWebcams(QStringList&)
{
}

int TRVCamera::RunWebcam(TCameraWorker&, int, std::string& error)
{
    error = "Webcams cannot be played by this build";
    return rvssNoDevice;
}

TRVCamera::TSearchResult TRVCamera::RunSearch(TCameraWorker&, const TSearchJob&)
{
    return {};
}
