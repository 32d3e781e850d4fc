#include "core/tile_sheet/tile_sheet.hpp"

#include <cstring>

void resetSheet(TileSheet& sheet)
{
    for (auto& row : sheet.cells) {
        for (Cell& cell : row) {
            cell = kBlankPen;
        }
    }
}

void layoutCharacters(TileSheet& sheet, const PatternBank& bank, const SheetLayout& layout,
                      int32_t patnum, int32_t offset)
{
    // Character c's tiles are the bank patterns from offset + c * across *
    // down on, in reading order, and its tile rows follow each other down
    // the sheet: so the tiles are copied in bank order, tile row by tile
    // row. A pattern row is kPatternSide (8) cells, copied whole.
    if (patnum <= 0) {
        return;
    }
    const int32_t across = layout.tilesAcross;
    const int32_t tileRows = patnum * layout.tilesDown;
    const Cell(*pattern)[8] = bank.cells[offset];
    Cell(*rows)[kSheetColumns] = sheet.cells;
    for (int32_t r = 0; r < tileRows; ++r) {
        for (int32_t k = 0; k < across; ++k) {
            for (int32_t y = 0; y < 8; ++y) {
                memcpy(rows[y] + ptrdiff_t{8} * k, pattern[y], sizeof pattern[y]);
            }
            pattern += 8;
        }
        rows += 8;
    }
}
