#pragma once

#include <cstdint>
#include <cstdio>

#include "main/sheet_layout.hpp"
#include "tile_sheet/tile_sheet.hpp"

// Bytes go one at a time through putc_unlocked: the stream belongs to the
// one thread of the run.

// Writes the laid-out characters as headerless planar bytes: per character
// its tiles in reading order, per tile 8 pixel rows, per row the byte of
// pen bit 1 and, with planeCode 3, the byte of pen bit 0 after it. Column 0
// is bit 7. patnum <= 0 writes nothing.
void writePlanarPatterns(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                         FILE* out);
