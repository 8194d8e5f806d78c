/*
 * Compares each camera frame with the one before on a grid of cells and marks the cells that
 * changed. For every cell, the mean grey of the new frame and the mean of the kept previous greys
 * are computed; a cell whose two means differ by more than the noise level is marked moved, and a
 * moved cell with enough moved neighbours is selected and later outlined by the paint hook. A
 * frame can come row by row through RVCamera1ImageRows, which calls BeginPass and then PassRows as
 * rows become final; RVCamera1GetImage then finishes that pass with EndPass, or runs all three
 * itself on a whole frame. Inside a pass, PassRows adds greys into 16-bit column sums,
 * FlushColumns folds those into 64-bit cell sums, and CellRowMeans turns each finished cell row
 * into means and moves. EndPass swaps the new greys into LastFrame, and SelectAndReport counts the
 * selected cells and posts when the detected state flips.
 */
#include "detector/MotionDetector.h"

#include "detector/ImgFilter.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{

// 16-bit column sums hold up to 257 rows of greys (257 x 255 = 65535).
constexpr int32_t kRowsPerFlush = 257;

// sum / n rounded to the nearest integer, exact halves to the even one. The quotient
// comes from a floating-point reciprocal and is then corrected, so it is exact.
inline uint8_t roundedMean(uint64_t sum, int64_t n, double inverse)
{
    // The reciprocal gives a quotient that can be one off either way after the double rounding;
    // the two loops correct it until 0 <= r < n.
    auto q = static_cast<int64_t>(static_cast<double>(sum) * inverse);
    int64_t r = static_cast<int64_t>(sum) - q * n;
    while (r < 0) {
        --q;
        r += n;
    }
    while (r >= n) {
        ++q;
        r -= n;
    }
    // Halves go to the even quotient: sum 10, n 4 gives q 2 and r 2, so 2.5 stays 2; sum 14, n 4
    // gives q 3 and r 2, so 3.5 becomes 4.
    if (2 * r > n || (2 * r == n && (q & 1) != 0))
        ++q;
    return static_cast<uint8_t>(q);
}

// The same for cells of up to 4096 pixels, whose sums are at most 255 n: then
// (sum * ceil(2^32 / n)) >> 32 is exactly sum div n (checked for every such n and sum).
constexpr int32_t kSmallCell = 4096;
// Example with n 100, so magic is ceil(2^32 / 100) = 42949673: for sum 250 the product shifted by
// 32 gives q 2, and twice is 100, which equals n; since q is even, the mean 2.5 becomes 2.
inline uint8_t roundedMeanSmall(uint64_t sum, uint64_t n, uint64_t magic)
{
    const uint64_t q = (sum * magic) >> 32;
    const uint64_t twice = 2 * (sum - q * n);
    // Without branches: which way a mean rounds cannot be predicted.
    return static_cast<uint8_t>(q + static_cast<uint64_t>(twice > n) + (static_cast<uint64_t>(twice == n) & q & 1));
}

// Each pixel of a frame row takes four bytes, so this is the byte length of a row.
inline size_t rowBytes(int32_t width)
{
    return static_cast<size_t>(width) * 4;
}

} // namespace

// Whole cells only: a 645-pixel-wide frame with 10-pixel cells has 64 columns, and its last 5
// pixel columns belong to no cell.
TMotionDetector::TGrid TMotionDetector::CurrentGrid(int32_t width, int32_t height) const
{
    TGrid grid;
    // Before the cell size is first stored there are no cells rather than a division by zero.
    if (GridCellWidth < 1 || GridCellHeight < 1 || GridCellPixelCount < 1)
        return grid;
    grid.CellWidth = GridCellWidth;
    grid.CellHeight = GridCellHeight;
    grid.PixelCount = GridCellPixelCount;
    grid.Cols = width / GridCellWidth;
    grid.Rows = height / GridCellHeight;
    // A frame smaller than one cell in either direction gets no cells at all, so every loop over
    // cols and rows does nothing.
    if (grid.Cols == 0 || grid.Rows == 0)
        grid.Cols = grid.Rows = 0;
    return grid;
}

// Sizes the four masks to the pixel count of the frame. Cells are at least 1 by 1, so cols times
// rows never exceeds that count, and the masks cover any grid of this frame. They grow and never
// shrink.
void TMotionDetector::InitArrays()
{
    // NewFrame is missing only before CreateFrames has run.
    if (!NewFrame)
        return;
    const size_t p = static_cast<size_t>(FFrameWidth) * static_cast<size_t>(FFrameHeight);
    // All four are checked: after a failed growth they may differ in length.
    if (Frame1.size() < p || Frame2.size() < p || MoveMask.size() < p || SelMask.size() < p) {
        for (std::vector<uint8_t>* a : { &Frame1, &Frame2, &MoveMask, &SelMask })
            if (a->size() < p)
                a->resize(p);
    }
}

// The column sums need one entry per pixel column inside the cells, and the cell sums need one
// entry per cell column. The new and last arrays are grown together.
void TMotionDetector::GrowScratch(const TGrid& grid)
{
    const size_t columns = static_cast<size_t>(grid.Cols) * static_cast<size_t>(grid.CellWidth);
    if (FColumnsNew.size() < columns) {
        FColumnsNew.resize(columns);
        FColumnsLast.resize(columns);
    }
    if (FCellsNew.size() < static_cast<size_t>(grid.Cols)) {
        FCellsNew.resize(static_cast<size_t>(grid.Cols));
        FCellsLast.resize(static_cast<size_t>(grid.Cols));
    }
}

// Adds each cell's pixel columns into that cell's sum; with 10-pixel cells, cell 2 takes columns
// 20 to 29. The columns are then zeroed so the next rows start a new run of at most 257 rows.
void TMotionDetector::FlushColumns(const TGrid& grid)
{
    // Both pictures' sums side by side: two chains of additions that run in parallel.
    const uint16_t* colsNew = FColumnsNew.data();
    const uint16_t* colsLast = FColumnsLast.data();
    for (int32_t j = 0; j < grid.Cols; ++j) {
        uint64_t sumNew = 0;
        uint64_t sumLast = 0;
        for (int32_t c = 0; c < grid.CellWidth; ++c) {
            sumNew += colsNew[c];
            sumLast += colsLast[c];
        }
        colsNew += grid.CellWidth;
        colsLast += grid.CellWidth;
        FCellsNew[static_cast<size_t>(j)] += sumNew;
        FCellsLast[static_cast<size_t>(j)] += sumLast;
    }
    const int32_t columns = grid.Cols * grid.CellWidth;
    std::fill_n(FColumnsNew.data(), columns, uint16_t { 0 });
    std::fill_n(FColumnsLast.data(), columns, uint16_t { 0 });
}

// A frame of a new size is not compared; its greys become LastFrame, so the next frame of the same
// size has something to compare against.
void TMotionDetector::StoreGreys(const TRVMBitmap& frame)
{
    LastFrame->Resize(frame.Width(), frame.Height());
    const size_t width = static_cast<size_t>(frame.Width());
    for (int32_t y = 0; y < frame.Height(); ++y)
        GreyRows->StoreRow(frame.Data() + rowBytes(frame.Width()) * static_cast<size_t>(y),
            LastFrame->Data() + width * static_cast<size_t>(y), frame.Width());
}

// The grid is fixed here for the whole pass, so a cell size stored while a frame is being decoded
// applies only from the next frame on.
void TMotionDetector::BeginPass(const TRVMBitmap& frame)
{
    FPass = {};
    const TGrid grid = CurrentGrid(frame.Width(), frame.Height());
    FFrameWidth = frame.Width();
    FFrameHeight = frame.Height();
    GrowScratch(grid);
    InitArrays();
    if (!FNextGreys)
        FNextGreys = std::make_unique<TGreyFrame>();
    FNextGreys->Resize(frame.Width(), frame.Height());
    // Zeroed here because a pass abandoned between flushes leaves partial sums in these arrays.
    const int32_t columns = grid.Cols * grid.CellWidth;
    std::fill_n(FColumnsNew.data(), columns, uint16_t { 0 });
    std::fill_n(FColumnsLast.data(), columns, uint16_t { 0 });
    FPass.Frame = &frame;
    FPass.Grid = grid;
    FPass.Begun = true;
}

// The cell sums of the frame and of LastFrame, a row at a time; the frame's greys go to
// FNextGreys, those of pixels outside the cells too, for the next frame's comparison.
void TMotionDetector::PassRows(int32_t rows)
{
    const TRVMBitmap& frame = *FPass.Frame;
    const TGrid& grid = FPass.Grid;
    const int32_t width = frame.Width();
    const int32_t columns = grid.Cols * grid.CellWidth;
    const int32_t cellRows = grid.Rows * grid.CellHeight;
    const TGreyRowKernels& kernels = *GreyRows;
    // rows counts the final rows from the top, so a larger count than the frame's height is
    // clamped.
    const int32_t end = std::min(rows, frame.Height());
    // Starting at NextRow means that a repeated or smaller row count processes nothing twice.
    for (int32_t y = FPass.NextRow; y < end; ++y) {
        const uint8_t* src = frame.Data() + rowBytes(width) * static_cast<size_t>(y);
        const size_t at = static_cast<size_t>(width) * static_cast<size_t>(y);
        uint8_t* next = FNextGreys->Data() + at;
        // Rows below the last whole cell row take part in no cell; their greys are only kept for
        // the next frame.
        if (y >= cellRows) {
            kernels.StoreRow(src, next, width);
            continue;
        }
        const int32_t r = y % grid.CellHeight;
        // The first row of a cell row clears the cell sums left over from the previous cell row.
        if (r == 0) {
            std::fill_n(FCellsNew.data(), grid.Cols, uint64_t { 0 });
            std::fill_n(FCellsLast.data(), grid.Cols, uint64_t { 0 });
        }
        // Covers only the pixel columns inside the cells, together with the previous greys at the
        // same place; the rest of the row is only stored by the next line.
        kernels.CompareRow(src, LastFrame->Data() + at, next, FColumnsNew.data(), FColumnsLast.data(), columns);
        kernels.StoreRow(src + rowBytes(columns), next + columns, width - columns);
        const bool cellRowDone = r + 1 == grid.CellHeight;
        // Flushing every 257 rows keeps the 16-bit column sums from overflowing; with 600-row
        // cells that happens after rows 257 and 514, and at the end of the cell row.
        if (++FPass.Pending == kRowsPerFlush || cellRowDone) {
            FlushColumns(grid);
            FPass.Pending = 0;
        }
        // The means are taken only once every row of the cell row is in the cell sums.
        if (cellRowDone)
            CellRowMeans(y / grid.CellHeight);
    }
    // max keeps NextRow from moving back when a smaller row count arrives.
    FPass.NextRow = std::max(FPass.NextRow, end);
}

void TMotionDetector::CellRowMeans(int32_t i)
{
    const TGrid& grid = FPass.Grid;
    // The noise level is read once per cell row, so all cells of a row use the same value.
    const int32_t noise = FNoiseReductionLevel.load(std::memory_order_relaxed);
    // Frame1, Frame2 and MoveMask are indexed by cell, so cell row i starts at i times Cols.
    const size_t k0 = static_cast<size_t>(i) * static_cast<size_t>(grid.Cols);
    // Plain pointers: stores through them would otherwise make every vector reload its data.
    const uint64_t* cellsNew = FCellsNew.data();
    const uint64_t* cellsLast = FCellsLast.data();
    uint8_t* frame1 = Frame1.data() + k0;
    uint8_t* frame2 = Frame2.data() + k0;
    uint8_t* move = MoveMask.data() + k0;
    const auto means = [&](auto mean) {
        for (int32_t j = 0; j < grid.Cols; ++j) {
            const uint8_t mean1 = mean(cellsNew[j]);
            const uint8_t mean2 = mean(cellsLast[j]);
            frame1[j] = mean1;
            frame2[j] = mean2;
            // With means 120 and 123, noise 2 marks the cell as moved, while noise 3 does not.
            move[j] = std::abs(int32_t { mean1 } - int32_t { mean2 }) > noise ? 255 : 0;
        }
    };
    // Cells of up to 4096 pixels use the exact integer multiply; larger cells use the corrected
    // double reciprocal.
    if (grid.PixelCount <= kSmallCell) {
        const auto n = static_cast<uint64_t>(grid.PixelCount);
        const uint64_t magic = ((uint64_t { 1 } << 32) + n - 1) / n;
        means([&](uint64_t sum) { return roundedMeanSmall(sum, n, magic); });
    } else {
        const double inverse = 1.0 / grid.PixelCount;
        means([&](uint64_t sum) { return roundedMean(sum, grid.PixelCount, inverse); });
    }
}

void TMotionDetector::EndPass()
{
    // The grid is copied out before FPass is reset.
    const TGrid grid = FPass.Grid;
    FPass = {};
    // After the swap, FNextGreys holds the old greys, which the next pass overwrites; so no frame
    // allocates, and a pass that is dropped leaves LastFrame untouched.
    LastFrame->Swap(*FNextGreys); // the frames stay the objects the start sequence made
    SelectAndReport(grid);
}

// Neighbours are the up to eight cells around a cell, clipped at the grid's border. So a corner
// cell has at most 3 neighbours and is never selected at a level above 3. A level of 0 or less
// selects every moved cell. At level 5, a moved cell is selected when 5 of its neighbours moved.
void TMotionDetector::SelectAndReport(const TGrid& grid)
{
    const int32_t level = FNeighborLevel.load(std::memory_order_relaxed);
    const int32_t cols = grid.Cols;
    const int32_t rows = grid.Rows;
    const uint8_t* move = MoveMask.data();
    int64_t count = 0;
    // Only the cells of this grid are cleared; the paint hook reads this same range.
    std::fill_n(SelMask.data(), static_cast<size_t>(cols) * static_cast<size_t>(rows), uint8_t { 0 });
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const size_t k = static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j);
            if (move[k] == 0)
                continue;
            int32_t n = 0;
            if (level > 0) {
                for (int32_t ii = std::max(i - 1, 0); ii <= std::min(i + 1, rows - 1); ++ii)
                    for (int32_t jj = std::max(j - 1, 0); jj <= std::min(j + 1, cols - 1); ++jj)
                        if ((ii != i || jj != j)
                            && move[static_cast<size_t>(ii) * static_cast<size_t>(cols) + static_cast<size_t>(jj)] != 0)
                            ++n;
            }
            if (n >= level) {
                SelMask[k] = 255;
                ++count;
            }
        }
    }
    // Strictly greater: with threshold 12, it takes 13 selected cells to detect.
    const bool detected = count > FDetectThreshold.load(std::memory_order_relaxed);
    // The window is posted only when the state flips, not on every frame.
    if (detected != FDetected.load(std::memory_order_relaxed)) {
        FDetected.store(detected, std::memory_order_relaxed);
        try {
            PostWMUser();
        } catch (...) {
        }
    }
}

void TMotionDetector::RVCamera1GetImage(QObject* /*Sender*/, TRVMBitmap* img)
{
    // Before CreateFrames, or without an image, the frame is ignored.
    if (!NewFrame || !LastFrame || !CriticalSection || !img)
        return;
    std::lock_guard<std::mutex> lock(*CriticalSection);
    // Compared while it was decoded, with the filters and grid it began with.
    if (FPass.Begun && FPass.Frame == img && FPass.NextRow == img->Height()) {
        FNewFrameHeld = false;
        EndPass();
        return;
    }
    // Any other pass is dropped, whether it was only announced or stopped part way, and the frame
    // is then compared whole.
    FPass = {};

    const bool emboss = FEmboss.load(std::memory_order_relaxed);
    const bool edgeDetect = FEdgeDetect.load(std::memory_order_relaxed);
    const TRVMBitmap* frame = img;
    FNewFrameHeld = false;
    // The filters work in place, so the camera's frame is copied first; an unfiltered frame is
    // compared where it is.
    if (emboss || edgeDetect) {
        NewFrame->Assign(*img);
        FNewFrameHeld = true;
        frame = NewFrame.get();
    }
    FFrameWidth = frame->Width();
    FFrameHeight = frame->Height();
    if (emboss && !Emboss(*NewFrame, FEmbossValue.load(std::memory_order_relaxed), StopRequested))
        return; // stopping: the half-filtered frame is compared with nothing
    if (edgeDetect)
        EdgeDetect(*NewFrame, FEdgeDetectValue.load(std::memory_order_relaxed));
    // InitArrays runs after the frame size is stored, so the masks fit this frame.
    InitArrays();
    // A frame of a size different from LastFrame's is only stored.
    if (frame->Width() != LastFrame->Width() || frame->Height() != LastFrame->Height()) {
        StoreGreys(*frame);
        return;
    }
    BeginPass(*frame);
    PassRows(frame->Height());
    EndPass();
}

// rows 0 announces img as the frame now being decoded; later calls for the same img carry its
// final rows.
void TMotionDetector::RVCamera1ImageRows(QObject* /*Sender*/, const TRVMBitmap& img, int32_t rows)
{
    if (!NewFrame || !LastFrame || !CriticalSection)
        return;
    std::lock_guard<std::mutex> lock(*CriticalSection);
    if (rows == 0) {
        FPass = {};
        FPass.Frame = &img;
        return;
    }
    // Rows of a frame other than the announced one are ignored.
    if (FPass.Frame != &img)
        return;
    if (!FPass.Begun) {
        // A filtered frame is compared whole, and one of a new size only stored.
        if (FEmboss.load(std::memory_order_relaxed) || FEdgeDetect.load(std::memory_order_relaxed)
            || img.Width() != LastFrame->Width() || img.Height() != LastFrame->Height()) {
            // Clearing Frame ignores this frame's later rows, so RVCamera1GetImage handles it
            // whole.
            FPass.Frame = nullptr;
            return;
        }
        BeginPass(img);
    }
    PassRows(rows);
}

// Only missing objects are created, so a second start keeps the frames and the lock that a running
// camera thread may be using.
void TMotionDetector::CreateFrames(QObject* Sender)
{
    if (!NewFrame)
        NewFrame = std::make_unique<TRVMBitmap>();
    if (!LastFrame)
        LastFrame = std::make_unique<TGreyFrame>();
    if (!CriticalSection)
        CriticalSection = std::make_unique<std::mutex>();
    // Reads the cell size from the settings window.
    txtGridSizeChange(Sender);
}

void TMotionDetector::ReadDetectionParams()
{
    // Filter values are read first; a text that is not a whole number raises before the detection
    // parameters are read.
    ReadFilterParamsFromUI();
    if (!DetectionSettings)
        return;
    FNoiseReductionLevel = DetectionSettings->NoisePosition();
    FDetectThreshold = DetectionSettings->DetectThresholdPosition();
    FNeighborLevel = rtl::StrToInt(DetectionSettings->NeighborsText());
    FShowFiltered = DetectionSettings->FilterChecked();
}

void TMotionDetector::StartFromSettings()
{
    CreateFrames(nullptr);
    ReadDetectionParams();
}

// Text that is not a number, or a value below 1, gives 1: "abc" and "0" both give a 1-pixel side.
void TMotionDetector::txtGridSizeChange(QObject* /*Sender*/)
{
    if (!DetectionSettings)
        return;
    const int32_t width = std::max(rtl::StrToIntDef(DetectionSettings->GridWidthText(), 1), 1);
    const int32_t height = std::max(rtl::StrToIntDef(DetectionSettings->GridHeightText(), 1), 1);
    // Cells that large cover no frame; the product is held to the 32-bit range rather than wrapping.
    const int64_t product = std::min<int64_t>(int64_t { width } * height, std::numeric_limits<int32_t>::max());
    // The lock is taken only after the texts are parsed, and only when it exists; the camera
    // thread reads these three fields under it.
    std::unique_lock<std::mutex> lock;
    if (CriticalSection)
        lock = std::unique_lock<std::mutex>(*CriticalSection);
    GridCellWidth = width;
    GridCellHeight = height;
    GridCellPixelCount = static_cast<int32_t>(product);
}

void TMotionDetector::ReadFilterParamsFromUI()
{
    if (!DetectionSettings)
        return;
    FEdgeDetect.store(DetectionSettings->EdgeDetectChecked());
    FEmboss.store(DetectionSettings->EmbossChecked());
    FEdgeDetectValue.store(rtl::StrToInt(DetectionSettings->EdgeDetectText()));
    FEmbossValue.store(rtl::StrToInt(DetectionSettings->EmbossText()));
}

void TMotionDetector::FilterUIChanged(QObject* /*Sender*/)
{
    ReadFilterParamsFromUI();
}

// Outlines the groups of selected cells in red on the frame being shown.
void TMotionDetector::RVCamView1Paint(
    QObject* /*Sender*/, TRVVideoFrame* VideoFrame, QPainter* /*ACanvas*/, bool& /*CanDrawFrame*/)
{
    if (!NewFrame || !CriticalSection || !VideoFrame)
        return;
    std::lock_guard<std::mutex> lock(*CriticalSection);
    // The filtered picture is shown only when the last frame was filtered into NewFrame.
    if (FShowFiltered.load(std::memory_order_relaxed) && FNewFrameHeld)
        VideoFrame->AssignFrame(*NewFrame);
    // InitArrays makes SelMask cover the grid even before the first frame has arrived.
    InitArrays();
    const TGrid grid = CurrentGrid(FFrameWidth, FFrameHeight);
    const int32_t cols = grid.Cols;
    const int32_t rows = grid.Rows;
    const int32_t cw = grid.CellWidth;
    const int32_t ch = grid.CellHeight;
    const auto selected = [&](int32_t i, int32_t j) {
        return SelMask[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)] != 0;
    };
    VideoFrame->SetPenColor(TRVColor { 255, 0, 0 });
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            if (!selected(i, j))
                continue;
            const int32_t x0 = j * cw;
            const int32_t y0 = i * ch;
            // A side is drawn only between a selected cell and an unselected cell inside the grid,
            // so a group of cells gets one outline and no inner lines: a lone interior cell gets
            // four sides, and two side by side get six. Sides on the grid's own border are not
            // drawn.
            if (j + 1 < cols && !selected(i, j + 1)) {
                VideoFrame->MoveTo(x0 + cw, y0);
                VideoFrame->LineTo(x0 + cw, y0 + ch);
            }
            if (j > 0 && !selected(i, j - 1)) {
                VideoFrame->MoveTo(x0, y0);
                VideoFrame->LineTo(x0, y0 + ch);
            }
            if (i + 1 < rows && !selected(i + 1, j)) {
                VideoFrame->MoveTo(x0, y0 + ch);
                VideoFrame->LineTo(x0 + cw, y0 + ch);
            }
            if (i > 0 && !selected(i - 1, j)) {
                VideoFrame->MoveTo(x0, y0);
                VideoFrame->LineTo(x0 + cw, y0);
            }
        }
    }
}
