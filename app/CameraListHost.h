#pragma once
// What the camera list window takes from the main window.

#include "cameras/cameralistform.h"

class TAppForm;

// The main window's LoadCameraList, start timer and image collection; Form must outlive
// the window that is given them.
TCameraListHost CameraListHostOf(TAppForm& Form);
