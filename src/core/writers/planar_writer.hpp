#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/layout.hpp"
#include "core/tile_sheet/tile_sheet.hpp"

// Encodes the laid-out characters as headerless planar bytes into out: per
// character its tiles in reading order, per tile 8 pixel rows, per row the
// byte of pen bit 1 and, with two planes, the byte of pen bit 0 after it.
// Column 0 is bit 7. Returns the number of bytes; patnum <= 0 gives none.
// out must hold the whole output (at most 4192 bytes within the sheet).
size_t writePlanarPatterns(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                           std::span<uint8_t> out);
