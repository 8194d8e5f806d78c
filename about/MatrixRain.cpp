/*
 * Runs the falling characters on plain data. MatrixGridOf sizes the grid from the surface in
 * pixels, and ResetDrops and AddDrop fill the drop slots. Each MatrixTick has every drop draw
 * through a TMatrixSurface, then moves the drops whose speed divides the step count. Randomness
 * comes only through a TMatrixRandom, so a seeded source repeats a run.
 */
#include "about/MatrixRain.h"

#include <memory>
#include <random>

TMatrixState MatrixState;

namespace
{

// The erase lies this many rows above the head.
constexpr int32_t EraseDistance = 40;

TMatrixColour colourOf(int32_t level)
{
    // Level 255 gives (150, 255, 100); level 127 gives (74, 127, 49).
    return { 150 * level / 255, level, 100 * level / 255 };
}

int32_t headLevel(int32_t Brightness)
{
    // Brightness 50 gives 127; 99, the highest a drop gets, gives 252.
    return 255 * Brightness / 100;
}

void restart(TMatrixDrop& drop, const TMatrixRandom& Random)
{
    drop.Row = 0;
    drop.Speed = Random(3) + 1;
    drop.Brightness = Random(100);
}

void drawDropChar(TMatrixDrop& drop, char16_t c, const TMatrixGrid& Grid, TMatrixSurface& Surface)
{
    const int32_t x = drop.Column * Grid.charWidth;
    // The cell 40 rows above the head, wrapped, is blanked, which ends the visible trail.
    const int32_t e = MatrixEraseRow(drop.Row, Grid.matrixHeight);
    Surface.FillCell(x, e * Grid.charHeight, Grid.charWidth, Grid.charHeight);
    // The trail cell shows the new character: LastChar is set before it is drawn.
    drop.LastChar = c;
    if (drop.Row > 0)
        Surface.DrawChar(x, (drop.Row - 1) * Grid.charHeight, drop.LastChar, MatrixTrailColour(drop.Brightness));
    Surface.DrawChar(x, drop.Row * Grid.charHeight, c, MatrixHeadColour(drop.Brightness));
    drop.LastChar = c;
}

} // namespace

TMatrixGrid MatrixGridOf(int32_t bitmapWidth, int32_t bitmapHeight)
{
    TMatrixGrid grid;
    // Rounded up: the cells at the right and bottom edges are drawn clipped, so the rain
    // reaches the edges.
    grid.matrixWidth = (bitmapWidth + grid.charWidth - 1) / grid.charWidth;
    grid.matrixHeight = (bitmapHeight + grid.charHeight - 1) / grid.charHeight;
    return grid;
}

TMatrixColour MatrixHeadColour(int32_t Brightness)
{
    return colourOf(headLevel(Brightness));
}

TMatrixColour MatrixTrailColour(int32_t Brightness)
{
    return colourOf(headLevel(Brightness) / 3);
}

int32_t MatrixEraseRow(int32_t Row, int32_t matrixHeight)
{
    const int32_t rows = matrixHeight + 1;
    int32_t e = Row - EraseDistance;
    if (e < 0 && rows > 0)
        e = (e % rows + rows) % rows;
    return e;
}

TMatrixRandom SeededMatrixRandom(uint32_t seed)
{
    // Held in a shared pointer, so copies of the function draw one sequence from one engine.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int32_t range) {
        if (range <= 1)
            return 0;
        return std::uniform_int_distribution<int32_t>(0, range - 1)(*engine);
    };
}

void ResetDrops(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random)
{
    State.DropCount = 0;
    // Width 56 fills slots 0-111, each column twice; the drop limit can stop it earlier.
    for (int32_t i = 0; i < 2 * Grid.matrixWidth; ++i)
        AddDrop(State, Grid, Random);
}

void AddDrop(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random)
{
    if (State.DropCount >= MatrixDropLimit || Grid.matrixWidth <= 0)
        return;
    TMatrixDrop& drop = State.Drops[static_cast<size_t>(State.DropCount)];
    drop.Column = State.DropCount % Grid.matrixWidth;
    // A scattered start; on a grid under 2 rows high every drop starts at row 0.
    drop.Row = Random(Grid.matrixHeight);
    drop.Speed = Random(3) + 1;
    drop.Brightness = Random(100);
    ++State.DropCount;
}

void MatrixTick(TMatrixState& State, const TMatrixGrid& Grid, const TMatrixRandom& Random, TMatrixSurface& Surface)
{
    if (State.MatrixCharCount > 0) {
        for (int32_t i = 0; i < State.DropCount; ++i) {
            TMatrixDrop& drop = State.Drops[static_cast<size_t>(i)];
            const char16_t c = State.MatrixChars[static_cast<size_t>(Random(State.MatrixCharCount))];
            // Drawn before the move, so a drop that waits this step repaints its row with a new
            // character.
            drawDropChar(drop, c, Grid, Surface);
            if (State.MatrixTickCount % drop.Speed == 0) {
                ++drop.Row;
                // A head that reaches matrixHeight + 2 starts again at row 0.
                if (drop.Row > Grid.matrixHeight + 1)
                    restart(drop, Random);
            }
        }
    }
    ++State.MatrixTickCount;
}
