#pragma once
// The about box's falling characters on plain data: the drops, the grid they fall on and
// one animation step, which tells a surface what to draw. No widgets: the window hands
// in its surface's size and the surface, and the tests a recording surface and a seeded source.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// One falling character.
struct TMatrixDrop {
    int32_t Column = 0;
    int32_t Row = 0; // the head's row, 0 to matrixHeight + 1
    int32_t Speed = 0; // 1-3: moves down on the steps whose count is a multiple of it
    int32_t Brightness = 0; // 0-99: sets the head and trail colours
    char16_t LastChar = 0; // the character of the drop's latest step
};

inline constexpr int32_t MatrixDropLimit = 5000;

// The grid of one window, in device pixels.
struct TMatrixGrid {
    int32_t matrixWidth = 0;
    int32_t matrixHeight = 0;
    int32_t charWidth = 8;
    int32_t charHeight = 12;
};

// The grid that covers a surface of this size: 8 x 12 cells, a partly shown column at
// the right and row at the bottom included.
TMatrixGrid MatrixGridOf(int32_t bitmapWidth, int32_t bitmapHeight);

// State kept for the whole run and shared by every about box (one exists at a time).
struct TMatrixState {
    std::u16string MatrixChars;
    int32_t MatrixCharCount = 0;
    std::array<TMatrixDrop, MatrixDropLimit> Drops {};
    int32_t DropCount = 0;
    int32_t MatrixTickCount = 0;
};
extern TMatrixState MatrixState;

struct TMatrixColour {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    bool operator==(const TMatrixColour&) const = default;
};

TMatrixColour MatrixHeadColour(int32_t Brightness);
TMatrixColour MatrixTrailColour(int32_t Brightness);

// The row a head in Row erases: 40 rows above it, counted cyclically over
// matrixHeight + 1 rows.
int32_t MatrixEraseRow(int32_t Row, int32_t matrixHeight);

// Where a step draws, in device pixels from the top left of the window's surface.
class TMatrixSurface
{
public:
    virtual ~TMatrixSurface() = default;
    // Fills the rectangle black.
    virtual void FillCell(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Draws one character with its top left at (x, y), on an opaque black background.
    virtual void DrawChar(int32_t x, int32_t y, char16_t c, TMatrixColour colour) = 0;
};

// A uniform integer from 0 to range - 1 (0 when range is 1 or less).
using TMatrixRandom = std::function<int32_t(int32_t range)>;
TMatrixRandom SeededMatrixRandom(uint32_t seed);

// Gives every column two drops, from slot 0 on, up to the drop limit. Reused slots keep
// their LastChar.
void ResetDrops(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random);
// Puts a new drop into the next free slot; nothing when every slot is taken (or the grid
// has no columns).
void AddDrop(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random);
// One animation step: every drop draws a random character and moves on its steps.
void MatrixTick(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random, TMatrixSurface& Surface);
