#pragma once
// A detector whose settings window is a plain struct and whose WM_USER posts are counted.

#include "detector/MotionDetector.h"

#include <atomic>
#include <string>

struct FakeSettings : TDetectionSettingsSource {
    std::string GridWidth = "10";
    std::string GridHeight = "10";
    bool Edge = false;
    bool EmbossOn = false;
    std::string EdgeText = "10";
    std::string EmbossValueText = "3";
    bool Show = false;
    int32_t Noise = 2;
    int32_t Threshold = 12;
    std::string Neighbors = "5";

    std::string GridWidthText() const override { return GridWidth; }
    std::string GridHeightText() const override { return GridHeight; }
    bool EdgeDetectChecked() const override { return Edge; }
    bool EmbossChecked() const override { return EmbossOn; }
    std::string EdgeDetectText() const override { return EdgeText; }
    std::string EmbossText() const override { return EmbossValueText; }
    bool FilterChecked() const override { return Show; }
    int32_t NoisePosition() const override { return Noise; }
    int32_t DetectThresholdPosition() const override { return Threshold; }
    std::string NeighborsText() const override { return Neighbors; }
};

class TestDetector : public TMotionDetector
{
public:
    std::atomic<int> Posts { 0 };

    explicit TestDetector(FakeSettings& settings) { DetectionSettings = &settings; }

    // What the start sequence does before it starts the camera.
    void Start() { StartFromSettings(); }

    void Feed(const TRVMBitmap& frame) { RVCamera1GetImage(nullptr, const_cast<TRVMBitmap*>(&frame)); }

    // The frame's rows told as a decoder tells them, step rows at a time, the whole frame
    // at the end; then the frame event, unless the frame is to be left undelivered.
    void TellRows(const TRVMBitmap& frame, int32_t step, int32_t upTo)
    {
        RVCamera1ImageRows(nullptr, frame, 0);
        for (int32_t rows = step; rows < upTo; rows += step)
            RVCamera1ImageRows(nullptr, frame, rows);
        if (upTo > 0)
            RVCamera1ImageRows(nullptr, frame, upTo);
    }
    void FeedRows(const TRVMBitmap& frame, int32_t step)
    {
        TellRows(frame, step, frame.Height());
        Feed(frame);
    }

    void UseKernels(const TGreyRowKernels* kernels) { GreyRows = kernels; }

protected:
    void PostWMUser() override { ++Posts; }
};

// A frame whose every pixel has blue = green = red = grey and alpha 255.
inline TRVMBitmap GreyFrame(int32_t width, int32_t height, uint8_t grey)
{
    TRVMBitmap frame(width, height);
    uint8_t* p = frame.Data();
    for (size_t i = 0; i < frame.ByteCount(); i += 4) {
        p[i] = p[i + 1] = p[i + 2] = grey;
        p[i + 3] = 255;
    }
    return frame;
}

// Whether greys are the frame's pixels as the detector compares them, (B + G + R) div 3.
inline bool HoldsGreysOf(const TGreyFrame& greys, const TRVMBitmap& frame)
{
    if (greys.Width() != frame.Width() || greys.Height() != frame.Height())
        return false;
    const size_t count = static_cast<size_t>(frame.Width()) * static_cast<size_t>(frame.Height());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = frame.Data() + i * 4;
        if (greys.Data()[i] != (p[0] + p[1] + p[2]) / 3)
            return false;
    }
    return true;
}

inline void FillRect(TRVMBitmap& frame, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t grey)
{
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) {
            uint8_t* p = frame.Data() + (static_cast<size_t>(y) * frame.Width() + x) * 4;
            p[0] = p[1] = p[2] = grey;
        }
}
