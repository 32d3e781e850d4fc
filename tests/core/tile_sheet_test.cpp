/*
 * Checks where patterns from the bank end up on the tile sheet. Every cell of a bank gets a label
 * that tells its origin, the bank is laid out on a reset sheet, and the whole sheet is compared
 * with one built from a list of tiles, so a wrong source, a wrong place and a stray write all
 * show. Labels need more than a byte, so each layout runs twice, once per part.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/conversion.hpp"
#include "core/tile_sheet/tile_sheet.hpp"
#include "support/test_support.hpp"

namespace {

// Cell (x, y) of pattern p is labelled p * 64 + y * 8 + x, which takes two
// bytes: part 0 is its low byte, part 1 its high byte plus 100 (so never
// the blank pen). Two layouts, one per part, tell where each cell came from.
int label(int p, int y, int x, int part)
{
    // Pattern 261, y 7, x 7 has the label 16767, which gives 127 as part 0 and 165 as part 1. Part
    // 0 can equal the blank pen, so it is part 1 that tells a placed cell from a blank one.
    const int full = p * 64 + y * 8 + x;
    return part == 0 ? full & 0xFF : 100 + (full >> 8);
}

std::unique_ptr<PatternBank> labelledBank(int part)
{
    auto bank_ = fresh<PatternBank>();
    PatternBank& bank = *bank_;
    for (int p = 0; p < kBankPatterns; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bank.cells[p][y][x] = static_cast<Cell>(label(p, y, x, part));
    return bank_;
}

struct Tile {
    int tileRow;     // sheet row / 8
    int tileColumn;  // sheet column / 8
    int pattern;
};

// The arguments of one layout, and in tiles the full list of patterns it must place; what tiles
// leaves out must stay blank.
struct ShapeCase {
    const char* name;
    int32_t size;
    int32_t patnum;
    int32_t offset;
    std::vector<Tile> tiles;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

using Expected = std::vector<std::array<int, kSheetColumns>>;

int& at(Expected& expected, int Y, int X)
{
    return expected[static_cast<size_t>(Y)][static_cast<size_t>(X)];
}

class LayoutCharactersTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(LayoutCharactersTest, PlacesEachPatternOnceAndLeavesTheRestBlank)
{
    const ShapeCase& c = GetParam();
    const auto sheet_ = fresh<TileSheet>();
    TileSheet& sheet = *sheet_;
    for (const int part : {0, 1}) {
        Expected expected(kSheetRows);
        for (auto& row : expected)
            for (int& cell : row)
                cell = kBlankPen;
        for (const Tile& t : c.tiles)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    at(expected, 8 * t.tileRow + y, 8 * t.tileColumn + x) =
                        label(t.pattern, y, x, part);

        // The comparison covers the whole sheet and expects kBlankPen where no tile lies, so each
        // layout starts from a reset sheet.
        resetSheet(sheet);
        layoutCharacters(sheet, *labelledBank(part), layoutForSize(c.size), c.patnum, c.offset);
        for (int Y = 0; Y < kSheetRows; ++Y)
            for (int X = 0; X < kSheetColumns; ++X)
                ASSERT_EQ(sheet.cells[Y][X], at(expected, Y, X))
                    << "X " << X << " Y " << Y << " part " << part;
    }
}

// The tiles of a layout one tile wide: column(256, 6) puts patterns 256..261 in tile rows 0..5.
std::vector<Tile> column(int firstPattern, int count)
{
    std::vector<Tile> tiles;
    tiles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        tiles.push_back({i, 0, firstPattern + i});
    return tiles;
}

// The offset counts patterns, not characters: in offset2x1 character 1 starts at pattern 1 + 2 =
// 3. Size -1 is laid out two by two like size 3, and mixed2x2 runs from the file's patterns into
// the built-ins.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LayoutCharactersTest,
    testing::Values(
        ShapeCase{"nothing", 0, 0, 0, {}}, ShapeCase{"negative", 3, -4, 0, {}},
        ShapeCase{"builtins1x1", 0, 6, 256, column(256, 6)},
        ShapeCase{"full1x1", 1, 256, 0, column(0, 256)},
        ShapeCase{"builtins2x1",
                  2,
                  3,
                  256,
                  {{0, 0, 256}, {0, 1, 257}, {1, 0, 258}, {1, 1, 259}, {2, 0, 260}, {2, 1, 261}}},
        ShapeCase{"offset2x1", 2, 2, 1, {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}}},
        ShapeCase{"builtins2x2", 3, 1, 256, {{0, 0, 256}, {0, 1, 257}, {1, 0, 258}, {1, 1, 259}}},
        ShapeCase{"mixed2x2",
                  -1,
                  2,
                  254,
                  {{0, 0, 254},
                   {0, 1, 255},
                   {1, 0, 256},
                   {1, 1, 257},
                   {2, 0, 258},
                   {2, 1, 259},
                   {3, 0, 260},
                   {3, 1, 261}}}),
    [](const testing::TestParamInfo<ShapeCase>& shape) { return std::string(shape.param.name); });

TEST(LayoutCharacters, LastCharacterOfTheLargestTwoByTwoRun)
{
    const auto sheet_ = fresh<TileSheet>();
    TileSheet& sheet = *sheet_;
    for (const int part : {0, 1}) {
        resetSheet(sheet);
        // 65 characters of 4 patterns from offset 2 use patterns 2..261, ending on the last
        // built-in. Character 64 starts at 2 + 64 * 4 = 258.
        layoutCharacters(sheet, *labelledBank(part), layoutForSize(3), 65, 2);
        // Character 64 starts at sheet row 16 * 64 with patterns 258..261.
        EXPECT_EQ(sheet.cells[1024][0], label(258, 0, 0, part));
        EXPECT_EQ(sheet.cells[1024][8], label(259, 0, 0, part));
        EXPECT_EQ(sheet.cells[1032][0], label(260, 0, 0, part));
        EXPECT_EQ(sheet.cells[1039][15], label(261, 7, 7, part));
        // Row 1040 is 16 * 65, the first row below the last character.
        EXPECT_EQ(sheet.cells[1040][0], kBlankPen);
    }
}

}  // namespace
