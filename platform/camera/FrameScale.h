#pragma once
// A picture made smaller for the screen: each pixel of the result is the mean of the
// box of source pixels it covers, with the points drawn on the source counted as they
// were drawn. Plain C++ (vector kernels where the machine has them), for the camera's
// worker thread.

#include "platform/camera/FrameScaleRows.h"
#include "platform/camera/RVMBitmap.h"
#include "platform/camera/RVVideoFrame.h"

#include <cstdint>
#include <utility>
#include <vector>

class TFrameScaler
{
public:
    // target becomes width x height, opaque; 0 < width <= source width and 0 < height <=
    // source height, else target becomes a copy of source with the points drawn on it.
    // The boxes and buffers of one pair of sizes are kept for the next frame.
    void ScaleDown(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, int32_t width, int32_t height,
        TRVMBitmap& target);

    // The same in steps, while the source is being made: Begin with the sizes (0 < width
    // <= sourceWidth, 0 < height <= sourceHeight), Rows each time the source's rows from
    // the top up to rows are final, and once Complete, Finish with what was drawn on it.
    void Begin(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, TRVMBitmap& target);
    void Rows(const TRVMBitmap& source, int32_t rows, TRVMBitmap& target);
    bool Complete() const { return FHeight > 0 && FNextRow == FHeight; }
    void Finish(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target);

    // The row kernels to use from now on, one of ScaleRowKernelSets (the fastest unless
    // told), or none for plain C++ only.
    void UseKernels(const TScaleRowKernels* kernels);

private:
    void Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);
    void RowFast(const TRVMBitmap& source, int32_t y, TRVMBitmap& target);
    void RowPlain(const TRVMBitmap& source, int32_t y, TRVMBitmap& target);
    void ApplyDrawn(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target);
    void ApplyDrawnInSmallBoxes(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target);
    void ApplyDrawnChained(const TRVMBitmap& source, const std::vector<TRVDrawnPoint>& drawn, TRVMBitmap& target);
    void AddShare(int32_t tx, int32_t ty, const int32_t (&delta)[3], TRVMBitmap& target) const;
    // The change of a box of many points, from its chain.
    void AddManyDeltas(int32_t head, int32_t (&delta)[3]);

    int32_t FSourceWidth = 0;
    int32_t FSourceHeight = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FNextRow = 0; // the next result row to make
    // Result pixel x covers source columns [FXs[x], FXs[x + 1]), row y rows [FYs[y], FYs[y + 1]).
    std::vector<int32_t> FXs;
    std::vector<int32_t> FYs;
    int32_t FWidest = 0; // columns of the widest box
    int32_t FTallest = 0; // rows of the tallest box
    const TScaleRowKernels* FKernels = BestScaleRowKernels();
    bool FFast = false; // every box sum fits 16 bits, and there are kernels for them
    // FTaps[x * FWidest + k]: where in the column sums the k-th column of box x starts;
    // a box narrower than FWidest takes its remaining taps from a zero column.
    std::vector<int32_t> FTaps;
    std::vector<int32_t> FSpans; // TScaleRow::Spans
    int32_t FNarrow = 0; // TScaleRow::Narrow, Region and Offsets
    int32_t FRegion = 0;
    std::vector<int32_t> FOffsets;
    // Per box height: (sum + half) * scale / 65536 for each lane of each result pixel.
    std::vector<std::vector<uint16_t>> FHalves;
    std::vector<std::vector<uint16_t>> FScales;
    std::vector<uint16_t> FSums16;
    std::vector<uint32_t> FSums32;
    std::vector<uint64_t> FPlainReciprocals;
    std::vector<int32_t> FColumnOf; // result column of each source column
    std::vector<int32_t> FRowOf;
    // A drawn point as the means need it: its pixel, its change, the next of its box.
    struct TPoint {
        uint32_t Index;
        int16_t Delta[3];
        int32_t Next;
    };
    // The drawn points of each result pixel: FHead[pixel], then Next; -1 ends.
    std::vector<int32_t> FHead;
    std::vector<TPoint> FPoints;
    // Boxes of at most 4 x 4 pixels: per result pixel, which of its box's pixels were drawn
    // (bit 4 row + column within the box) and their summed change.
    bool FSmallBoxes = false;
    struct TBoxDelta {
        uint16_t Drawn;
        int16_t Delta[3];
    };
    std::vector<TBoxDelta> FBoxDeltas;
    std::vector<uint8_t> FColumnBit; // of each source column within its box
    std::vector<uint8_t> FRowBit; // 4 x the row within its box
    bool FHeadsClear = true; // FHead or FBoxDeltas
    std::vector<std::pair<int32_t, int32_t>> FTouched; // result pixels with points, by column and row
    std::vector<uint64_t> FReciprocals; // of box areas, for the shares of drawn points
    std::vector<uint32_t> FBox;
};
