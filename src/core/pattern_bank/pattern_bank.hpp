#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/layout.hpp"

// The blank pen: what penForCell gives for a value that is no loaded cell,
// and what every sheet cell holds until the layout writes a pen there.
constexpr int32_t kBlankPen = 7;

// Bytes of one plane in the pattern file: 256 patterns of 8 row bytes.
constexpr int32_t kPlaneBytes = kFilePatterns * 8;

// The part of a pattern file that is read: three planes, no header.
constexpr size_t kPatternFileBytes = size_t{3} * kPlaneBytes;
using PatternFileBytes = std::span<const uint8_t, kPatternFileBytes>;

// A byte that a short pattern file does not have counts as 0xFF: every
// pixel it would hold is colour 7.
constexpr uint8_t kMissingByte = 0xFF;

// Fills the bytes from length on with kMissingByte, for a pattern file of
// length bytes read into patterns.
void padPatternFile(std::span<uint8_t, kPatternFileBytes> patterns, size_t length);

// Sets pixel (x, y) of file pattern 0..255 to colour 0..7 in a pattern
// file's three planes: bit n of the colour is bit 0x80 >> x of byte
// 8 * pattern + y of plane n.
void setPatternColour(std::span<uint8_t, kPatternFileBytes> patterns, int32_t pattern, int32_t x,
                      int32_t y, int32_t colour);

// The colour 0..7 of pixel (x, y) of file pattern 0..255 in a pattern
// file's three planes, read as setPatternColour writes it.
int32_t patternColourAt(PatternFileBytes patterns, int32_t pattern, int32_t x, int32_t y);

// One cell of the bank or the sheet. Every value a cell is given fits a
// byte: 8..15 after loading, pens 0..3 and the blank pen 7 after that.
using Cell = uint8_t;

// Every 8x8 pattern a run can lay out. A cell is (x, y, p), stored as
// cells[p][y][x]. After loading a cell holds 8 + colour (8..15); after the
// reduction it holds a pen 0..3. Aligned so that the stages can work on
// whole rows and pairs of rows.
struct alignas(16) PatternBank {
    Cell cells[kBankPatterns][8][8];
};

// The six fixed patterns, indexed [pattern][row][column], 1 for a dot:
// down arrow, up arrow, right arrow, left arrow, four dots, heart.
extern const int32_t BuiltinPatterns[kBuiltinCount][8][8];

// Sets every cell of all 262 patterns to 8.
void resetBank(PatternBank& bank);

// Merges the three 2048-byte planes of the pattern file and the built-in
// patterns into the bank by OR-ing in bit n of the colour from plane n
// (n = 0, 1, 2). The caller hands the file's first 6144 bytes, with 0xFF
// for every byte the file does not have.
void loadPatterns(PatternBank& bank, PatternFileBytes patterns);

// The pen 0..3 for a loaded cell value 8..15 at column x, row y of its
// pattern; colours 3 and 4 become checkerboards whose odd cells are pen 1.
// Any other value gives the blank pen 7.
Cell penForCell(Cell value, int32_t x, int32_t y);

// Replaces every cell of all 262 patterns by its pen.
void reduceColours(PatternBank& bank);
