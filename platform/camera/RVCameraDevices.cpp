// The webcams the camera component can play.

#include "platform/camera/RVCamera.h"
#include "platform/camera/V4l2Device.h"

void TRVCamera::ListWebcams(QStringList& list)
{
    for (const TV4l2Node& node : ListCaptureNodes())
        list.append(QString::fromUtf8(node.Name.c_str()));
}
