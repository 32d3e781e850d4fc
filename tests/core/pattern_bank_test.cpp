/*
 * Checks the pattern bank step by step: the constant built-in patterns, the reset to 8, the
 * loading of a three-plane file, the setting and reading of single pixels in the file's bytes, and
 * the reduction of cells to pens. The loading tests build a file in memory, pass it through
 * loaded() and compare cells with values worked out by hand. A loaded cell is 8 plus a colour
 * 0..7, and the reduction turns these into pens 0..3. Cells are indexed pattern, row, column,
 * while the functions that take a pixel receive x before y.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "core/pattern_bank/pattern_bank.hpp"
#include "support/test_support.hpp"

namespace {

// Column 0 is the most significant bit: the row byte 0xA0 has its dots at x 0 and x 2. x must be
// 0..7.
bool rowBit(uint8_t row, int x)
{
    return (row & (0x80 >> x)) != 0;
}

// A bank of its own, reset and loaded from the file as a run loads it.
std::unique_ptr<PatternBank> loaded(const Bytes& file)
{
    auto bank = fresh<PatternBank>();
    // The span passed to the load covers kPatternFileBytes bytes whatever length the caller gave,
    // so the input has to be brought to that length first.
    const Bytes bytes = patternBytes(file);
    // Loading runs on cells that are all 8, the base from which the expected values in these tests
    // are counted.
    resetBank(*bank);
    loadPatterns(*bank, PatternFileBytes(bytes.data(), kPatternFileBytes));
    return bank;
}

TEST(BuiltinPatterns, MatchTheirRowBytesAndDotCounts)
{
    // The counts are a second check that does not use the row bytes: the same mistake in
    // BuiltinPatterns and kBuiltinRows would pass the comparison of cells but change the number of
    // dots.
    const int dots[6] = {25, 25, 25, 25, 4, 34};
    for (int i = 0; i < 6; ++i) {
        int count = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(BuiltinPatterns[i][y][x], rowBit(kBuiltinRows[i][y], x) ? 1 : 0)
                    << "pattern " << 256 + i << " x " << x << " y " << y;
                count += BuiltinPatterns[i][y][x];
            }
        }
        EXPECT_EQ(count, dots[i]) << "pattern " << 256 + i;
    }
}

TEST(ResetBank, SetsEveryCellToEight)
{
    const auto bank_ = fresh<PatternBank>();
    PatternBank& bank = *bank_;
    // Filled with 253 first, so that a cell the reset skips cannot pass by already holding 8.
    for (auto& pattern : bank.cells)
        for (auto& row : pattern)
            for (Cell& cell : row)
                cell = 253;
    resetBank(bank);
    for (auto& pattern : bank.cells)
        for (auto& row : pattern)
            for (Cell cell : row)
                ASSERT_EQ(cell, 8);
}

// Whatever the file holds, the built-ins end at 15 on their dots, 8 elsewhere.
void expectBuiltins(const PatternBank& bank)
{
    // The built-ins are patterns 256..261, after the 256 that the file describes. 15 is 8 + 7, so
    // a dot is colour 7 and the rest colour 0.
    for (int i = 0; i < 6; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bank.cells[256 + i][y][x], rowBit(kBuiltinRows[i][y], x) ? 15 : 8)
                    << "pattern " << 256 + i << " x " << x << " y " << y;
}

TEST(LoadPatterns, EmptyFileGivesColourSevenEverywhere)
{
    const auto bank_ = loaded({});
    PatternBank& bank = *bank_;
    // Missing bytes count as FF, so each pixel is set in all three planes: 8 + 1 + 2 + 4 = 15.
    for (int p = 0; p < 256; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bank.cells[p][y][x], 15);
    expectBuiltins(bank);
    // Two literal cells of the first built-in, so that the check does not rest on rowBit and
    // kBuiltinRows alone.
    EXPECT_EQ(bank.cells[256][0][2], 15);
    EXPECT_EQ(bank.cells[256][0][0], 8);
}

TEST(LoadPatterns, PlanesAddOneTwoAndFour)
{
    // A plane is 2048 bytes, 256 patterns of 8 rows, so a row's byte is at plane * 2048 + pattern
    // * 8 + row, with plane counted from 0.
    PatternFile file;
    file.bytes[0] = 0x80;                 // first plane, pattern 0 row 0: column 0
    file.bytes[1] = 0x01;                 // first plane, pattern 0 row 1: column 7
    file.bytes[2047] = 0xFF;              // first plane, pattern 255 row 7
    file.bytes[2048] = 0x40;              // second plane, pattern 0 row 0: column 1
    file.bytes[4096 + 8 * 9 + 3] = 0x81;  // third plane, pattern 9 row 3
    file.fillPattern(200, 7);             // all three planes
    const auto bank_ = loaded(file.bytes);
    PatternBank& bank = *bank_;

    // Bit 0x80 of the first plane adds 1 in column 0, giving 9; bit 0x40 of the second adds 2 in
    // column 1, giving 10.
    EXPECT_EQ(bank.cells[0][0][0], 9);
    EXPECT_EQ(bank.cells[0][0][1], 10);
    for (int x = 2; x < 8; ++x)
        EXPECT_EQ(bank.cells[0][0][x], 8);
    EXPECT_EQ(bank.cells[0][1][7], 9);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(bank.cells[0][1][x], 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bank.cells[255][7][x], 9);
    EXPECT_EQ(bank.cells[255][6][0], 8);
    // 0x81 sets columns 0 and 7, and the third plane adds 4: 8 + 4 = 12.
    EXPECT_EQ(bank.cells[9][3][0], 12);
    EXPECT_EQ(bank.cells[9][3][7], 12);
    EXPECT_EQ(bank.cells[9][3][3], 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bank.cells[200][y][x], 15);
    expectBuiltins(bank);
}

TEST(LoadPatterns, ShortFileCountsMissingBytesAsFF)
{
    // 100 bytes: patterns 0..11 and rows 0..3 of pattern 12 from the file's
    // first plane, everything after that set in every plane.
    Bytes file(100, 0);
    // Byte 96 is 12 * 8, row 0 of pattern 12; byte 99 is its row 3 and the last byte of the file.
    file[96] = 0xF0;
    file[99] = 0x0F;
    const auto bank_ = loaded(file);
    PatternBank& bank = *bank_;
    // The zero bytes of the first plane add nothing, while the two absent planes add 2 and 4: 8 +
    // 6 = 14.
    for (int p = 0; p < 12; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bank.cells[p][y][x], 14);
    for (int x = 0; x < 8; ++x) {
        // 0xF0 sets columns 0..3 in the first plane, which lifts 14 to 15 there; 0x0F in row 3
        // does the same for columns 4..7.
        EXPECT_EQ(bank.cells[12][0][x], x < 4 ? 15 : 14);
        EXPECT_EQ(bank.cells[12][1][x], 14);
        EXPECT_EQ(bank.cells[12][3][x], x < 4 ? 14 : 15);
        for (int y = 4; y < 8; ++y)
            EXPECT_EQ(bank.cells[12][y][x], 15);
    }
    for (int p = 13; p < 256; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bank.cells[p][y][x], 15);
    expectBuiltins(bank);
}

TEST(LoadPatterns, FileOfOnePlaneSetsTheOtherTwo)
{
    // 2048 bytes are exactly the first plane, so the other two count as FF throughout.
    Bytes file(2048, 0);
    file[5] = 0xAA;
    const auto bank_ = loaded(file);
    PatternBank& bank = *bank_;
    // 0xAA is 10101010 in binary, which sets the even columns.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bank.cells[0][5][x], x % 2 == 0 ? 15 : 14);
    EXPECT_EQ(bank.cells[100][3][3], 14);
}

// The pens expected where x + y is even and where it is odd. They differ only for colours drawn as
// a checkerboard.
struct PenCase {
    Cell value;
    int32_t evenPen;
    int32_t oddPen;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PenCase.
void PrintTo(const PenCase& c, std::ostream* os)
{
    *os << "cell " << c.value;
}

class PenForCellTest : public testing::TestWithParam<PenCase> {};

TEST_P(PenForCellTest, MapsColourAndParity)
{
    const PenCase& c = GetParam();
    // The sums x + y of these three are even (0, 8, 14), those of the next three odd (1, 7, 7).
    // 3,5 and 4,3 show that the sum decides, not x alone.
    EXPECT_EQ(penForCell(c.value, 0, 0), c.evenPen);
    EXPECT_EQ(penForCell(c.value, 3, 5), c.evenPen);
    EXPECT_EQ(penForCell(c.value, 7, 7), c.evenPen);
    EXPECT_EQ(penForCell(c.value, 1, 0), c.oddPen);
    EXPECT_EQ(penForCell(c.value, 0, 7), c.oddPen);
    EXPECT_EQ(penForCell(c.value, 4, 3), c.oddPen);
}

// Values 8..15 are colours 0..7: 11 alternates pens 0 and 1, 12 pens 3 and 1. Values outside that
// range give 7 at either parity; 136 is 8 + 128, so a mapping that looked only at the low bits
// would fail on it.
INSTANTIATE_TEST_SUITE_P(Cases, PenForCellTest,
                         testing::Values(PenCase{8, 0, 0}, PenCase{9, 0, 0}, PenCase{10, 3, 3},
                                         PenCase{11, 0, 1}, PenCase{12, 3, 1}, PenCase{13, 1, 1},
                                         PenCase{14, 2, 2}, PenCase{15, 2, 2}, PenCase{0, 7, 7},
                                         PenCase{7, 7, 7}, PenCase{16, 7, 7}, PenCase{255, 7, 7},
                                         PenCase{136, 7, 7}));

// A pixel set in the file's planes loads as that colour, and no other
// pixel of any pattern changes: every colour, at the corners of the first
// and the last file pattern and in between.
TEST(SetPatternColour, LoadsAsTheColourSetAndNothingElse)
{
    const Bytes file = randomBytes(kPatternFileBytes, 7);
    const auto before = loaded(file);
    // Each array is pattern, x, y. Points whose x and y differ catch a swap: 255, 7, 0 must change
    // cells[255][0][7].
    for (const auto& [pattern, x, y] :
         {std::array{0, 0, 0}, std::array{0, 7, 7}, std::array{255, 7, 0}, std::array{131, 3, 5}}) {
        for (int32_t colour = 0; colour < 8; ++colour) {
            // Each colour edits a new copy of the file, so edits do not pile up and the comparison
            // with before has a single pixel to allow for.
            Bytes edited = file;
            setPatternColour(
                std::span<uint8_t, kPatternFileBytes>(edited.data(), kPatternFileBytes), pattern, x,
                y, colour);
            const auto after = loaded(edited);
            // Runs to kBankPatterns, so the built-ins are also checked to be untouched.
            for (int p = 0; p < kBankPatterns; ++p) {
                for (int row = 0; row < 8; ++row) {
                    for (int column = 0; column < 8; ++column) {
                        const bool set = p == pattern && row == y && column == x;
                        ASSERT_EQ(after->cells[p][row][column],
                                  set ? 8 + colour : before->cells[p][row][column])
                            << "pattern " << p << " (" << column << ", " << row << ")";
                    }
                }
            }
        }
    }
}

// Every pixel of every file pattern reads as the colour that loading gives
// it, and as the colour just set there.
TEST(PatternColourAt, ReadsWhatLoadingAndSettingGive)
{
    Bytes file = randomBytes(kPatternFileBytes, 11);
    const auto bank = loaded(file);
    // A view of file, not a copy: the colours set through file.data() at the end are read back
    // through it, so file must not be resized meanwhile.
    const PatternFileBytes bytes(file.data(), kPatternFileBytes);
    for (int p = 0; p < kFilePatterns; ++p) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                ASSERT_EQ(8 + patternColourAt(bytes, p, column, row), bank->cells[p][row][column])
                    << "pattern " << p << " (" << column << ", " << row << ")";
            }
        }
    }
    // Each colour goes to its own pixel on one diagonal, colour 2 to x 2, y 5, so no set
    // overwrites an earlier one.
    for (int32_t colour = 0; colour < 8; ++colour) {
        setPatternColour(std::span<uint8_t, kPatternFileBytes>(file.data(), kPatternFileBytes), 200,
                         colour, 7 - colour, colour);
        EXPECT_EQ(patternColourAt(bytes, 200, colour, 7 - colour), colour);
    }
}

TEST(ReduceColours, GivesEveryCellItsPenForCell)
{
    // Loaded values, and in a few patterns values loading never leaves.
    const auto bank_ = fresh<PatternBank>();
    const auto before_ = fresh<PatternBank>();
    PatternBank& bank = *bank_;
    PatternBank& before = *before_;
    // Along a row x steps the value by one, so each row holds all of 8..15.
    for (int p = 0; p < kBankPatterns; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bank.cells[p][y][x] = static_cast<Cell>(8 + (p * 7 + y * 3 + x) % 8);
    const Cell odd[] = {0, 7, 16, 255, 15, 128, 127, 24};
    // The second row is the last of the bank's last pattern, with the values reversed so that they
    // meet other columns.
    for (int x = 0; x < 8; ++x) {
        bank.cells[5][3][x] = odd[x];
        bank.cells[261][7][x] = odd[7 - x];
    }
    bank.cells[100][0][0] = 0;  // 0..15 holds no pen below 8 either
    // The reduction works in place, so the old values are kept to give to penForCell.
    before = bank;
    reduceColours(bank);
    for (int p = 0; p < kBankPatterns; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(bank.cells[p][y][x], penForCell(before.cells[p][y][x], x, y))
                    << "pattern " << p << " x " << x << " y " << y;
    // Literal results, which would still fail if penForCell and reduceColours were wrong in the
    // same way.
    EXPECT_EQ(bank.cells[5][3][0], 7);
    EXPECT_EQ(bank.cells[100][0][0], 7);
}

TEST(ReduceColours, TurnsColoursIntoPensWithCheckerboards)
{
    PatternFile file;
    // Pattern numbers match their colours here, and pattern 0 is left at colour 0.
    file.fillPattern(3, 3);
    file.fillPattern(4, 4);
    file.fillPattern(1, 1);
    file.fillPattern(6, 6);
    file.fillPattern(7, 7);
    const auto bank_ = loaded(file.bytes);
    PatternBank& bank = *bank_;
    reduceColours(bank);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool odd = (x + y) % 2 == 1;
            EXPECT_EQ(bank.cells[3][y][x], odd ? 1 : 0);
            EXPECT_EQ(bank.cells[4][y][x], odd ? 1 : 3);
            EXPECT_EQ(bank.cells[0][y][x], 0);
            EXPECT_EQ(bank.cells[1][y][x], 0);
            EXPECT_EQ(bank.cells[6][y][x], 2);
            EXPECT_EQ(bank.cells[7][y][x], 2);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(bank.cells[256 + i][y][x], rowBit(kBuiltinRows[i][y], x) ? 2 : 0);
        }
    }
    // With loaded values the reduction leaves no 7, so each cell fits the two bits that the planar
    // writer keeps of it.
    for (auto& pattern : bank.cells)
        for (auto& row : pattern)
            for (Cell cell : row)
                ASSERT_TRUE(cell >= 0 && cell <= 3);
}

}  // namespace
