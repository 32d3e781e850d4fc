#pragma once

#include <cstdint>

#include "core/layout.hpp"
#include "core/pattern_bank/pattern_bank.hpp"

// The strip the characters are laid out on, one below the other. A cell is
// (X, Y), stored as cells[Y][X].
struct alignas(16) TileSheet {
    Cell cells[kSheetRows][kSheetColumns];
};

// Sets all 16 x 2048 cells to the blank pen.
void resetSheet(TileSheet& sheet);

// Copies patnum characters of tilesAcross x tilesDown bank patterns, taken
// in bank order from pattern offset on, onto the sheet: character c starts
// at sheet row 8 * tilesDown * c, its tiles row by row, left to right.
// The operands must pass checkLimits, which keeps them within the bank and
// the sheet; patnum <= 0 lays out nothing.
void layoutCharacters(TileSheet& sheet, const PatternBank& bank, const SheetLayout& layout,
                      int32_t patnum, int32_t offset);
