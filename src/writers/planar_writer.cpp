#include "writers/planar_writer.hpp"

namespace {

// One row of eight cells as a byte of the given pen bit, column 0 as bit 7.
int32_t packRow(const int32_t* cells, int32_t bit)
{
    int32_t byte = 0;
    for (int32_t x = 0; x < 8; ++x) {
        byte = (byte << 1) + ((cells[x] >> bit) & 1);
    }
    return byte;
}

}  // namespace

void writePlanarPatterns(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                         FILE* out)
{
    const bool twoPlanes = layout.planeCode == 3;
    const int32_t down = layout.tilesDown;
    for (int32_t c = 0; c < patnum; ++c) {
        for (int32_t r = 0; r < down; ++r) {
            for (int32_t k = 0; k < layout.tilesAcross; ++k) {
                const int32_t column = 8 * k;
                for (int32_t y = 0; y < 8; ++y) {
                    const int32_t* cells = &sheet.cells[8 * down * c + 8 * r + y][column];
                    putc(packRow(cells, 1), out);
                    if (twoPlanes) {
                        putc(packRow(cells, 0), out);
                    }
                }
            }
        }
    }
}
