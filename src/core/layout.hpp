#pragma once

// The shape of a character, the size table that chooses it, and the limits
// that the bank and the sheet set on a run's operands.

#include <cstdint>

// Patterns 0..255 come from the pattern file, 256..261 are the built-ins.
constexpr int32_t kFilePatterns = 256;
constexpr int32_t kBuiltinCount = 6;
constexpr int32_t kBankPatterns = kFilePatterns + kBuiltinCount;

// The sheet: 16 columns, room for two patterns side by side, and 2048 rows.
constexpr int32_t kSheetColumns = 16;
constexpr int32_t kSheetRows = 2048;

// Pixels across and down one pattern, for every size code.
constexpr int32_t kPatternSide = 8;

// The planar output's form, the plane code of the size table's labels: one
// plane (bit 1 of each pen) or two planes (bit 1, then bit 0) per pattern
// row.
constexpr int32_t kOnePlane = 1;
constexpr int32_t kTwoPlanes = 3;

// The shape of one character and the form of the planar output, chosen once
// from the size code. The pattern's sides are the same for every size code;
// the fields keep the names that the format's description gives them.
struct SheetLayout {
    int32_t patternWidth;   // pixels across one pattern: kPatternSide
    int32_t patternHeight;  // pixel rows of one pattern: kPatternSide
    int32_t tilesAcross;    // patterns side by side in one character: 1 or 2
    int32_t tilesDown;      // patterns one below the other: 1 or 2
    int32_t planeCode;      // kOnePlane or kTwoPlanes
};

// How many planes a pattern row has in the planar output: 1 or 2.
constexpr int32_t planesOf(const SheetLayout& layout)
{
    return layout.planeCode == kTwoPlanes ? 2 : 1;
}

// The row of the size table: 0 -> 8x8x1, 1 -> 8x8x3, 2 -> 16x8x3, any
// other value -> 16x16x3 (width x height x plane code).
SheetLayout layoutForSize(int32_t size);

// Which limit of the bank or the sheet a run's operands break.
enum class LimitFailure {
    none,
    bankPatterns,  // a pattern below 0 or above 261 would be read
    sheetRows,     // more than the 2048 rows of the sheet would be filled
};

// The limit that patnum characters from pattern offset break; patnum <= 0
// breaks none.
LimitFailure checkLimits(const SheetLayout& layout, int32_t patnum, int32_t offset);

// The largest patnum that checkLimits lets through from pattern offset: 0
// when not even one character fits there.
int32_t largestPatnum(const SheetLayout& layout, int32_t offset);

// The message for a broken limit, one line without a line break; nullptr
// for none.
const char* limitMessage(LimitFailure failure);
