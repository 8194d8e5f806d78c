/*
 * Builds the camera list window's host from the main window; both lambdas capture Form by
 * reference, and the start timer is handed over as it stands.
 */
#include "app/CameraListHost.h"

#include "app/main.h"
#include "platform/ui/ImageCollection.h"

TCameraListHost CameraListHostOf(TAppForm& Form)
{
    TCameraListHost host;
    host.LoadCameraList = [&Form] { Form.LoadCameraList(); };
    host.TimerCamLoad = Form.TimerCamLoad;
    host.ImageCollection1 = [&Form](const QString& Name) { return Form.VirtualImageList1->Icon(Name); };
    return host;
}
