#pragma once
// FFmpeg's capture inputs (video4linux2), loaded the first time a webcam is opened.
// libavdevice drags some sixty further libraries into the process; linked, their
// loading and symbol binding held every start-up back by about 70 ms, network cameras
// included, which never use it.

// True once the capture inputs are registered with libavformat; false when libavdevice
// cannot be loaded. Thread-safe; the library stays loaded.
bool RegisterCaptureDevices();
