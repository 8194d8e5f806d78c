// The falling characters on plain data, with a seeded source and a surface that records.

#include "about/MatrixRain.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

struct TDraw {
    bool Fill = false;
    int32_t X = 0;
    int32_t Y = 0;
    char16_t Char = 0;
    TMatrixColour Colour;
};

class TRecordingSurface : public TMatrixSurface
{
public:
    void FillCell(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        EXPECT_EQ(width, 8);
        EXPECT_EQ(height, 12);
        Draws.push_back({ true, x, y, 0, {} });
    }
    void DrawChar(int32_t x, int32_t y, char16_t c, TMatrixColour colour) override
    {
        Draws.push_back({ false, x, y, c, colour });
    }
    std::vector<TDraw> Draws;
};

class MatrixRain : public ::testing::Test
{
protected:
    MatrixRain()
    {
        State.MatrixChars = u"qel";
        State.MatrixCharCount = 3;
    }
    // One drop alone in the state.
    TMatrixDrop& Only(int32_t column, int32_t row, int32_t speed, int32_t brightness)
    {
        State.DropCount = 1;
        State.Drops[0] = { column, row, speed, brightness, 0 };
        return State.Drops[0];
    }

    TMatrixState State;
    TMatrixGrid Grid { .matrixWidth = 56, .matrixHeight = 33 };
    TMatrixRandom Random = SeededMatrixRandom(1);
    TRecordingSurface Surface;
};

// The grid covers the surface: a column or row of which only part is shown still counts,
// so the rain reaches the right and bottom edges.
TEST(MatrixGrid, CoversTheSurfaceWithPartialCellsAtTheEdges)
{
    struct Case {
        int32_t Width;
        int32_t Height;
        int32_t Columns;
        int32_t Rows;
    };
    const Case cases[] = {
        { 446, 374, 56, 32 }, // the box at 96 DPI: 6 and 2 pixels of the last cells show
        { 448, 372, 56, 31 }, // whole cells only
        { 449, 373, 57, 32 },
        { 892, 748, 112, 63 }, // twice the DPI
        { 1, 1, 1, 1 },
        { 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const TMatrixGrid grid = MatrixGridOf(c.Width, c.Height);
        EXPECT_EQ(grid.matrixWidth, c.Columns) << c.Width;
        EXPECT_EQ(grid.matrixHeight, c.Rows) << c.Height;
        EXPECT_EQ(grid.charWidth, 8);
        EXPECT_EQ(grid.charHeight, 12);
    }
}

TEST_F(MatrixRain, EveryColumnGetsTwoDrops)
{
    State.Drops[7].LastChar = u'e';
    ResetDrops(State, Grid, Random);
    ASSERT_EQ(State.DropCount, 112);
    std::map<int32_t, int> perColumn;
    for (int32_t i = 0; i < State.DropCount; ++i) {
        const TMatrixDrop& d = State.Drops[static_cast<size_t>(i)];
        EXPECT_EQ(d.Column, i % 56);
        EXPECT_TRUE(d.Row >= 0 && d.Row <= 32) << d.Row;
        EXPECT_TRUE(d.Speed >= 1 && d.Speed <= 3) << d.Speed;
        EXPECT_TRUE(d.Brightness >= 0 && d.Brightness <= 99) << d.Brightness;
        ++perColumn[d.Column];
    }
    EXPECT_EQ(perColumn.size(), 56u);
    for (const auto& [column, count] : perColumn)
        EXPECT_EQ(count, 2) << column;
    // A reused slot keeps the character of its former drop.
    EXPECT_EQ(State.Drops[7].LastChar, u'e');
}

// A grid with more columns than half the limit: one drop a column from the left, then the
// second pass up to the limit.
TEST_F(MatrixRain, TheDropLimitCutsTheSecondPass)
{
    struct Case {
        int32_t Columns;
        int32_t Twice; // columns below this get two drops, the rest one up to OnceUpTo
        int32_t OnceUpTo;
    };
    for (const Case c : { Case { 3000, 2000, 3000 }, Case { 6000, 0, 5000 } }) {
        const TMatrixGrid wide = MatrixGridOf(c.Columns * 8, 400);
        ResetDrops(State, wide, Random);
        EXPECT_EQ(State.DropCount, MatrixDropLimit);
        std::vector<int> perColumn(static_cast<size_t>(c.Columns));
        for (int32_t i = 0; i < State.DropCount; ++i)
            ++perColumn[static_cast<size_t>(State.Drops[static_cast<size_t>(i)].Column)];
        for (int32_t col = 0; col < c.Columns; ++col)
            ASSERT_EQ(perColumn[static_cast<size_t>(col)], col < c.Twice ? 2 : (col < c.OnceUpTo ? 1 : 0))
                << c.Columns << " columns, column " << col;
        AddDrop(State, wide, Random);
        EXPECT_EQ(State.DropCount, MatrixDropLimit);
    }
}

TEST_F(MatrixRain, ColoursFollowTheBrightness)
{
    struct Case {
        int32_t Brightness;
        TMatrixColour Head;
        TMatrixColour Trail;
    };
    const Case cases[] = {
        { 99, { 148, 252, 98 }, { 49, 84, 32 } },
        { 50, { 74, 127, 49 }, { 24, 42, 16 } },
        { 0, { 0, 0, 0 }, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatrixHeadColour(c.Brightness), c.Head) << c.Brightness;
        EXPECT_EQ(MatrixTrailColour(c.Brightness), c.Trail) << c.Brightness;
    }
}

// One step of one drop: the erase 40 rows above (cyclically over 34 rows), the trail one
// row above in the trail colour, the head in the head colour, both the new character.
TEST_F(MatrixRain, AStepErasesDrawsTheTrailAndTheHead)
{
    struct Case {
        int32_t Row;
        int32_t ErasedRow;
    };
    for (const Case c : { Case { 10, 4 }, Case { 3, 31 }, Case { 34, 28 } }) {
        Surface.Draws.clear();
        TMatrixDrop& drop = Only(5, c.Row, 2, 99);
        State.MatrixTickCount = 1; // not a step on which a Speed 2 drop moves
        MatrixTick(State, Grid, Random, Surface);
        EXPECT_EQ(MatrixEraseRow(c.Row, Grid.matrixHeight), c.ErasedRow);
        ASSERT_EQ(Surface.Draws.size(), 3u) << c.Row;
        const TDraw& erase = Surface.Draws[0];
        const TDraw& trail = Surface.Draws[1];
        const TDraw& head = Surface.Draws[2];
        EXPECT_TRUE(erase.Fill);
        EXPECT_EQ(erase.X, 40);
        EXPECT_EQ(erase.Y, c.ErasedRow * 12) << c.Row;
        EXPECT_EQ(trail.Y, (c.Row - 1) * 12);
        EXPECT_EQ(trail.Colour, (TMatrixColour { 49, 84, 32 }));
        EXPECT_EQ(head.X, 40);
        EXPECT_EQ(head.Y, c.Row * 12);
        EXPECT_EQ(head.Colour, (TMatrixColour { 148, 252, 98 }));
        EXPECT_EQ(trail.Char, head.Char);
        EXPECT_EQ(drop.LastChar, head.Char);
        EXPECT_EQ(drop.Row, c.Row);
    }
}

// A Speed 3 drop moves on steps 0, 3, 6, counted from the start, and is drawn in place
// with a new character on the steps between.
TEST_F(MatrixRain, ADropMovesOnTheStepsOfItsSpeed)
{
    TMatrixDrop& drop = Only(0, 5, 3, 60);
    State.MatrixTickCount = 0;
    const int32_t rowsAfter[] = { 6, 6, 6, 7, 7, 7, 8 };
    for (const int32_t expected : rowsAfter) {
        const int32_t before = drop.Row;
        Surface.Draws.clear();
        MatrixTick(State, Grid, Random, Surface);
        EXPECT_EQ(Surface.Draws.back().Y, before * 12) << "the head is drawn where it stood";
        EXPECT_EQ(drop.Row, expected) << "after step " << State.MatrixTickCount - 1;
    }
    EXPECT_EQ(State.MatrixTickCount, 7);
}

// Below the last row the drop starts again in row 0 of its column, where it draws no trail.
TEST_F(MatrixRain, ADropRestartsAtTheTopWithoutATrail)
{
    TMatrixDrop& drop = Only(9, Grid.matrixHeight + 1, 1, 99);
    MatrixTick(State, Grid, Random, Surface);
    EXPECT_EQ(drop.Row, 0);
    EXPECT_EQ(drop.Column, 9);
    EXPECT_TRUE(drop.Speed >= 1 && drop.Speed <= 3);
    EXPECT_TRUE(drop.Brightness >= 0 && drop.Brightness <= 99);

    Surface.Draws.clear();
    drop.Speed = 2;
    State.MatrixTickCount = 1;
    MatrixTick(State, Grid, Random, Surface);
    ASSERT_EQ(Surface.Draws.size(), 2u) << "the erase and the head only";
    EXPECT_TRUE(Surface.Draws[0].Fill);
    EXPECT_EQ(Surface.Draws[0].Y, MatrixEraseRow(0, Grid.matrixHeight) * 12);
    EXPECT_EQ(Surface.Draws[1].Y, 0);
}

TEST_F(MatrixRain, EveryCharacterComesEquallyOften)
{
    ResetDrops(State, Grid, Random);
    std::map<char16_t, int> heads;
    int total = 0;
    for (int step = 0; step < 300; ++step) {
        MatrixTick(State, Grid, Random, Surface);
        // Each drop's character of this step.
        for (int32_t i = 0; i < State.DropCount; ++i) {
            ++heads[State.Drops[static_cast<size_t>(i)].LastChar];
            ++total;
        }
    }
    ASSERT_EQ(heads.size(), 3u);
    for (const char16_t c : { u'q', u'e', u'l' })
        EXPECT_NEAR(heads[c], total / 3.0, total * 0.02) << static_cast<char>(c);
}

} // namespace
