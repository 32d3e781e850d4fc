#include "tile_sheet/tile_sheet.hpp"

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
    // Locals, so that the stores to the sheet do not make the compiler reload
    // the layout on every row.
    const int32_t across = layout.tilesAcross;
    const int32_t down = layout.tilesDown;
    const int32_t width = layout.patternWidth;
    const int32_t height = layout.patternHeight;
    for (int32_t c = 0; c < patnum; ++c) {
        for (int32_t r = 0; r < down; ++r) {
            for (int32_t k = 0; k < across; ++k) {
                const int32_t q = offset + c * across * down + r * across + k;
                const int32_t column = k * width;
                for (int32_t y = 0; y < height; ++y) {
                    const int32_t sheetRow = (c * down + r) * height + y;
                    // A pattern row is patternWidth (8) cells: copied whole.
                    memcpy(&sheet.cells[sheetRow][column], bank.cells[q][y],
                           sizeof bank.cells[q][y]);
                }
            }
        }
    }
}
