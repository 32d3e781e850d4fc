#pragma once

// The whole conversion in memory: a pattern file's bytes in, the output's
// bytes out. It is given only what it reads; the programs (and any other
// front-end) turn their operands into a Conversion and check its limits
// first.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/layout.hpp"
#include "core/pattern_bank/pattern_bank.hpp"
#include "core/tile_sheet/tile_sheet.hpp"

enum class OutputFormat {
    planar,  // headerless 1-plane or 2-plane pattern bytes
    bmp,     // a 16-colour BMP picture, every cell 2x2 pixels
};

struct Conversion {
    SheetLayout layout;
    int32_t patnum;  // characters to lay out and write
    int32_t offset;  // bank pattern of the first character
    OutputFormat format;
};

// What the conversion of a run's numbers reads: the size code's layout,
// patnum, offset, and the output format that bmp chooses. The same for
// every front-end.
Conversion conversionFor(int32_t size, int32_t patnum, int32_t offset, bool bmp);

// The largest output of a conversion within the limits: 131 characters of
// 2x1 patterns as a BMP, 118 header bytes and 131 x 256 pixel bytes.
constexpr size_t kMaxOutputBytes = 33654;

using OutputBuffer = std::span<uint8_t, kMaxOutputBytes>;

// Resets the sheet and the bank, loads the pattern file's first 6144 bytes,
// reduces the colours, lays out the characters and encodes them into out.
// Returns the number of bytes of the output. The conversion must pass
// checkLimits. out may share memory with patterns and bank: neither is read
// once the first output byte is written.
size_t convertPatterns(const Conversion& conversion, PatternBank& bank, TileSheet& sheet,
                       PatternFileBytes patterns, OutputBuffer out);
