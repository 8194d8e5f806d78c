#pragma once
// Kinds, modes, makes, status codes and event shapes of the camera component.

#include <cstdint>
#include <functional>

class QObject;
class QPainter;
class TRVMBitmap;
class TRVVideoFrame;

enum TRVDeviceType { rvdtWebCamera, rvdtIPCamera };

// rvsmNoWait: commands return at once and report through events.
enum TRVCommandMode { rvsmNoWait, rvsmWait };

// Camera makes for the search, as a 16-bit set; the empty set means every make.
using TRVCameraTypes = uint16_t;
constexpr TRVCameraTypes rvctFoscam = 1;
constexpr TRVCameraTypes rvctPanasonic = 2;
constexpr TRVCameraTypes rvctAxis = 64;
constexpr TRVCameraTypes rvctDLink = 128;

// The Status of OnEndVideoStream: 0 for an end that was asked for or a file's end,
// any other value for an error (ErrorText() tells which).
enum TRVStreamStatus : int {
    rvssOK = 0,
    rvssConnectFailed = 1, // the address could not be reached or opened
    rvssAuthFailed = 2, // the camera refused the login
    rvssStreamLost = 3, // the stream broke, stalled or ended while it played
    rvssNoVideo = 4, // the source holds nothing we can show
    rvssNoDevice = 5, // no device or address to play
};

// The Status of OnSearchComplete: 0 found, 1 not found.
constexpr int rvsrFound = 0;
constexpr int rvsrNotFound = 1;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TRVCamDoneEvent = std::function<void(QObject* Sender, int Status)>;
using TRVImageEvent = std::function<void(QObject* Sender, TRVMBitmap* img)>;
// A frame being decoded: its rows from the top up to rows are final (0: a new frame begins).
using TRVImageRowsEvent = std::function<void(QObject* Sender, const TRVMBitmap& img, int32_t rows)>;
using TRVCamPaintEvent
    = std::function<void(QObject* Sender, TRVVideoFrame* VideoFrame, QPainter* ACanvas, bool& CanDrawFrame)>;
