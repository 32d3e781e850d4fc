#pragma once

// The conversion written the plain way, one pixel and one bit at a time,
// the loops exactly as the formats describe them. The tests and the fuzz
// targets hold the program's fast stages to it byte for byte. It keeps its
// own storage (32-bit cells), so a change of the program's cell type cannot
// hide in both.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference {

// Bank patterns: 256 from the file, then the six built-ins.
constexpr int kPatterns = 262;
constexpr int kSheetRows = 2048;
constexpr int kSheetColumns = 16;

struct Bank {
    int32_t cells[kPatterns][8][8];  // [pattern][row][column]
};

struct Sheet {
    int32_t cells[kSheetRows][kSheetColumns];  // [row][column]
};

// The size table: tiles across and down, and 1 or 2 planar bytes a row.
struct Shape {
    int across;
    int down;
    int planes;
};

// atoi without its undefined cases: white space (9..13, 32), one sign, then
// digits; the value wraps modulo 2^32.
int32_t parseNumber(const std::string& text);

Shape shapeForSize(int32_t size);

// Colour 0..7 of each pixel as the three planes give it (bit 7 is the
// leftmost pixel; plane i adds 1 << i), 8 added, and the built-ins' dots
// set in every plane. patterns holds the file's first 6144 bytes.
void loadBank(Bank& bank, const uint8_t* patterns);

// The pen of one loaded cell (8..15) at column x, row y; 7 for any other
// value.
int32_t penFor(int32_t cell, int x, int y);

void reduceBank(Bank& bank);

// Blank sheet, then character c's tile (r, k) at sheet rows
// 8 * (c * down + r) .. + 7, columns 8 * k .. + 7, from bank pattern
// offset + c * across * down + r * across + k.
void layOut(Sheet& sheet, const Bank& bank, const Shape& shape, int32_t patnum, int32_t offset);

// Characters in order, tiles in reading order, 8 rows each; a row is the
// byte of pen bit 1 of its cells, column 0 in bit 7, then for two planes the
// byte of pen bit 0.
std::vector<uint8_t> planarBytes(const Sheet& sheet, const Shape& shape, int32_t patnum);

// The 118 header bytes, then sheet rows bottom-up, each twice, each cell two
// pixels of index (cell AND 15).
std::vector<uint8_t> bmpBytes(const Sheet& sheet, const Shape& shape, int32_t patnum);

// True when patnum characters from offset stay within the bank and within
// the 2048 sheet rows; patnum <= 0 always does.
bool withinLimits(const Shape& shape, int32_t patnum, int32_t offset);

// The whole conversion of one run, or nothing when the operands are
// refused.
std::optional<std::vector<uint8_t>> convert(const uint8_t* patterns, int32_t size, int32_t patnum,
                                            int32_t offset, bool bmp);

}  // namespace reference
