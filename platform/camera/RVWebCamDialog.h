#pragma once
// The webcam properties dialog: the adjustable controls of the camera's webcam (as the
// device reports them, with their ranges, steps, menus and defaults), changed live.

#include <QObject>

class TRVCamera;

class TRVWebCamDialog : public QObject
{
public:
    explicit TRVWebCamDialog(QObject* parent = nullptr);

    TRVCamera* Camera = nullptr;

    // For a webcam camera whose VideoDeviceIndex names a connected webcam: shows the
    // modal dialog and returns true once it is closed. For a network camera, no camera
    // or an index that names no webcam: shows nothing and returns false. A webcam that
    // cannot be opened raises std::runtime_error with the reason.
    bool Execute();
};
