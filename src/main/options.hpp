#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "main/sheet_layout.hpp"
#include "pattern_bank/pattern_bank.hpp"
#include "tile_sheet/tile_sheet.hpp"

// The operands after parsing; set once before the first stage.
struct RunOptions {
    const char* infile;
    const char* outfile;
    int32_t size;
    int32_t patnum;
    int32_t offset;
    bool bmp;
};

// The largest output of a run: 131 characters of 2x1 patterns as a BMP,
// 118 header bytes and 131 x 256 pixel bytes.
constexpr size_t kMaxOutputBytes = 33654;

using OutputBuffer = std::span<uint8_t, kMaxOutputBytes>;

// Reads an optionally signed decimal after leading white space (codes 9..13
// and 32); the first non-digit ends it. Overflow wraps modulo 2^32; no
// digits give 0. Never fails.
int32_t parseDecimal(const char* text);

// The row of the size table: 0 -> 8x8x1, 1 -> 8x8x3, 2 -> 16x8x3, any
// other value -> 16x16x3.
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

// The conversion after the operands are checked: resets the sheet and the
// bank, loads the pattern file's first 6144 bytes, reduces the colours, lays
// out the characters and encodes them into out. Returns the number of bytes
// of the output. The operands must pass checkLimits. out may share memory
// with patterns and bank: neither is read once the first output byte is
// written.
size_t convertPatterns(const RunOptions& options, const SheetLayout& layout, PatternBank& bank,
                       TileSheet& sheet, PatternFileBytes patterns, OutputBuffer out);
