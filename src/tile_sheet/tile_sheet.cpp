#include "tile_sheet/tile_sheet.hpp"

void resetSheet(TileSheet& sheet)
{
    for (auto& row : sheet.cells) {
        for (int32_t& cell : row) {
            cell = kBlankPen;
        }
    }
}

void layoutCharacters(TileSheet& sheet, const PatternBank& bank, const SheetLayout& layout,
                      int32_t patnum, int32_t offset)
{
    const int32_t across = layout.tilesAcross;
    const int32_t down = layout.tilesDown;
    for (int32_t c = 0; c < patnum; ++c) {
        for (int32_t r = 0; r < down; ++r) {
            for (int32_t k = 0; k < across; ++k) {
                const int32_t q = offset + c * across * down + r * across + k;
                for (int32_t y = 0; y < layout.patternHeight; ++y) {
                    const int32_t sheetRow = (c * down + r) * layout.patternHeight + y;
                    for (int32_t x = 0; x < layout.patternWidth; ++x) {
                        sheet.cells[sheetRow][k * layout.patternWidth + x] = bank.cells[q][y][x];
                    }
                }
            }
        }
    }
}
