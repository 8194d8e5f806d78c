#pragma once
// The motion detector of the main window: compares every camera frame with the one
// before on a grid of cells and outlines the selected cells. TAppForm inherits it,
// so the fields and handlers keep the names the rest of the program uses.

#include "detector/GreyRows.h"
#include "platform/camera/RVMBitmap.h"
#include "platform/camera/RVVideoFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;
class QPainter;

// What the detector reads from the detection-settings window's controls.
class TDetectionSettingsSource
{
public:
    virtual ~TDetectionSettingsSource() = default;
    virtual std::string GridWidthText() const = 0; // txtGridWidth
    virtual std::string GridHeightText() const = 0; // txtGridHeight
    virtual bool EdgeDetectChecked() const = 0; // cbEdgeDetect
    virtual bool EmbossChecked() const = 0; // cbEmboss
    virtual std::string EdgeDetectText() const = 0; // txtEdgeDetect
    virtual std::string EmbossText() const = 0; // txtEmboss
    virtual bool FilterChecked() const = 0; // cbFilter ("Show")
    virtual int32_t NoisePosition() const = 0; // tbNoise
    virtual int32_t DetectThresholdPosition() const = 0; // tbDetectThreshold
    virtual std::string NeighborsText() const = 0; // cmbNeighbors
};

class TMotionDetector
{
public:
    TMotionDetector() = default;
    virtual ~TMotionDetector() = default;
    TMotionDetector(const TMotionDetector&) = delete;
    TMotionDetector& operator=(const TMotionDetector&) = delete;

    // How the detector starts from the settings, in two steps because the start sequence
    // fills the camera choice between them. First the frames and the lock (created once:
    // on a later run the camera's worker may be inside the frame handler) and the grid.
    void CreateFrames(QObject* Sender);
    // Then the filters and the detection parameters; raises rtl::EConvertError for a
    // value that is not a whole number.
    void ReadDetectionParams();
    // Both, for a detector without the main window's start sequence.
    void StartFromSettings();

    // Camera thread: the frame handler.
    void RVCamera1GetImage(QObject* Sender, TRVMBitmap* img);
    // Camera thread, while a frame is decoded: its rows from the top up to rows are final
    // (0: a new frame begins in img). An unfiltered frame of the last one's size is compared
    // as its rows come, while they are fresh in the cache; RVCamera1GetImage then finishes it.
    void RVCamera1ImageRows(QObject* Sender, const TRVMBitmap& img, int32_t rows);
    // Only while CriticalSection is held.
    void InitArrays();
    void txtGridSizeChange(QObject* Sender);
    // Raises rtl::EConvertError for a filter value that is not a whole number.
    void ReadFilterParamsFromUI();
    void FilterUIChanged(QObject* Sender);
    // UI thread, inside the view's frame lock.
    void RVCamView1Paint(QObject* Sender, TRVVideoFrame* VideoFrame, QPainter* ACanvas, bool& CanDrawFrame);

    // The controls the detector reads; set before the start sequence runs.
    TDetectionSettingsSource* DetectionSettings = nullptr;
    // Camera thread: true once the stream whose frame is being handled is asked to stop.
    // The filters then end at once and the frame is dropped, so a stop never waits for
    // them. Set before the camera starts.
    std::function<bool()> StopRequested;

    std::atomic<bool> FDetected { false };
    std::atomic<bool> FEmboss { false };
    std::atomic<bool> FEdgeDetect { false };
    std::atomic<int32_t> FEmbossValue { 0 };
    std::atomic<int32_t> FEdgeDetectValue { 0 };
    std::atomic<int32_t> FNeighborLevel { 0 };
    std::atomic<int32_t> FNoiseReductionLevel { 0 };
    std::atomic<int32_t> FDetectThreshold { 0 };
    // The settings window's "Show" box, which the paint hook reads on every paint.
    std::atomic<bool> FShowFiltered { false };

    // Created once by the start sequence; cleared only after the camera stopped.
    // Only the detector writes the two frames. NewFrame holds pixels only while a filter
    // is on: unfiltered, the camera's frame is itself what is compared and shown, so it
    // is not copied. LastFrame keeps the previous frame after the filters as the greys
    // its cell means are made of.
    std::unique_ptr<TRVMBitmap> NewFrame;
    std::unique_ptr<TGreyFrame> LastFrame;
    std::unique_ptr<std::mutex> CriticalSection;

    // Guarded by CriticalSection.
    std::vector<uint8_t> Frame1;
    std::vector<uint8_t> Frame2;
    std::vector<uint8_t> MoveMask;
    std::vector<uint8_t> SelMask;
    int32_t GridCellWidth = 0;
    int32_t GridCellHeight = 0;
    int32_t GridCellPixelCount = 0;

protected:
    // Posts WM_USER to the main window when the detected state changes (camera thread).
    // A post that fails is ignored: whatever it throws is swallowed.
    virtual void PostWMUser() { }

    // The row kernels of the cell means; every set gives the same results.
    const TGreyRowKernels* GreyRows = &BestGreyRowKernels();

private:
    struct TGrid {
        int32_t Cols = 0;
        int32_t Rows = 0;
        int32_t CellWidth = 1;
        int32_t CellHeight = 1;
        int32_t PixelCount = 1;
    };

    // One frame's comparison, row by row. The frame's greys go to FNextGreys, whose pixels
    // LastFrame takes once the frame is done, so a frame that never arrives whole changes nothing.
    struct TPass {
        const TRVMBitmap* Frame = nullptr; // announced, or being compared once Begun
        TGrid Grid;
        int32_t NextRow = 0;
        int32_t Pending = 0; // rows in the column sums since they were last flushed
        bool Begun = false;
    };

    TGrid CurrentGrid(int32_t width, int32_t height) const;
    void GrowScratch(const TGrid& grid);
    void StoreGreys(const TRVMBitmap& frame);
    void BeginPass(const TRVMBitmap& frame);
    void PassRows(int32_t rows);
    void CellRowMeans(int32_t i);
    void EndPass();
    void FlushColumns(const TGrid& grid);
    void SelectAndReport(const TGrid& grid);

    // The size of the frame last taken (NewFrame's, filtered or not), and whether NewFrame
    // holds its pixels. Guarded by CriticalSection.
    int32_t FFrameWidth = 0;
    int32_t FFrameHeight = 0;
    bool FNewFrameHeld = false;
    // Guarded by CriticalSection.
    TPass FPass;
    std::unique_ptr<TGreyFrame> FNextGreys;

    // Per-column grey sums of the rows of one cell row, and per-cell sums; they only grow.
    std::vector<uint16_t> FColumnsNew;
    std::vector<uint16_t> FColumnsLast;
    std::vector<uint64_t> FCellsNew;
    std::vector<uint64_t> FCellsLast;
};
