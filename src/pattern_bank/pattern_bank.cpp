#include "pattern_bank/pattern_bank.hpp"

const int32_t BuiltinPatterns[kBuiltinCount][8][8] = {
    // 256 down arrow
    {
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 1, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    // 257 up arrow
    {
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, 1, 1, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    // 258 right arrow
    {
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 1, 1, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 0, 0},
        {0, 0, 0, 1, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    // 259 left arrow
    {
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 1, 1, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 1, 1, 0},
        {0, 0, 1, 1, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    // 260 four dots
    {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    // 261 heart
    {
        {0, 1, 1, 0, 1, 1, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 1, 0, 0},
        {0, 0, 1, 1, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
};

void resetBank(PatternBank& bank)
{
    for (auto& pattern : bank.cells) {
        for (auto& row : pattern) {
            for (Cell& cell : row) {
                cell = 8;
            }
        }
    }
}

namespace {

// kRowBits.planes[i].cells[v][x] is the plane bit 1 << i where bit 7 - x of
// the row byte v is set, else 0: merging a row is then an OR of eight cells,
// which the compiler does as vector operations. The same as testing the mask
// 0x80 >> x against v for each column.
struct RowBits {
    Cell cells[256][8];
};

struct RowBitTable {
    RowBits planes[3];
};

constexpr RowBitTable makeRowBits()
{
    RowBitTable table{};
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t v = 0; v < 256; ++v) {
            for (int32_t x = 0; x < 8; ++x) {
                table.planes[i].cells[v][x] = static_cast<Cell>(((v >> (7 - x)) & 1) << i);
            }
        }
    }
    return table;
}

constexpr RowBitTable kRowBits = makeRowBits();

// ORs bits into the eight cells of one pattern row.
inline void mergeRow(Cell* __restrict row, const Cell* __restrict bits)
{
    for (int32_t x = 0; x < 8; ++x) {
        row[x] = static_cast<Cell>(row[x] | bits[x]);
    }
}

// Merges one plane of the built-ins: a dot is a set bit in every plane.
inline void mergeBuiltins(PatternBank& bank, int32_t plane)
{
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        for (int32_t y = 0; y < 8; ++y) {
            Cell* row = bank.cells[kFilePatterns + i][y];
            for (int32_t x = 0; x < 8; ++x) {
                row[x] = static_cast<Cell>(row[x] | BuiltinPatterns[i][y][x] << plane);
            }
        }
    }
}

// Pens of the loaded cell values 8..15 (colours 0..7) for cells whose x + y
// is even and odd: colour 3 is a checkerboard of pens 0 and 1, colour 4 of
// pens 3 and 1.
constexpr Cell kPens[2][8] = {
    {0, 0, 3, 0, 3, 1, 2, 2},  // even
    {0, 0, 3, 1, 1, 1, 2, 2},  // odd: both checkerboards show pen 1
};

// Any value that is no loaded cell gives the blank pen.
inline Cell penOf(Cell value, const Cell* pens)
{
    const auto colour = static_cast<uint32_t>(value) - 8U;
    return colour < 8U ? pens[colour] : kBlankPen;
}

}  // namespace

void loadPatterns(PatternBank& bank, PatternFileBytes patterns)
{
    for (int32_t plane = 0; plane < 3; ++plane) {
        const Cell(*bits)[8] = kRowBits.planes[plane].cells;
        const uint8_t* rows = patterns.data() + static_cast<size_t>(plane) * kPlaneBytes;
        for (int32_t p = 0; p < kFilePatterns; ++p) {
            for (int32_t y = 0; y < 8; ++y) {
                mergeRow(bank.cells[p][y], bits[rows[8 * p + y]]);
            }
        }
        // The built-ins sit between the planes and consume no bytes.
        mergeBuiltins(bank, plane);
    }
}

Cell penForCell(Cell value, int32_t x, int32_t y)
{
    return penOf(value, kPens[(x + y) & 1]);
}

void reduceColours(PatternBank& bank)
{
    const Cell* even = kPens[0];
    const Cell* odd = kPens[1];
    for (auto& pattern : bank.cells) {
        // Rows in pairs: column 0 of an even row is even, of an odd row odd.
        for (int32_t y = 0; y < 8; y += 2) {
            Cell* upper = pattern[y];
            Cell* lower = pattern[y + 1];
            for (int32_t x = 0; x < 8; x += 2) {
                upper[x] = penOf(upper[x], even);
                upper[x + 1] = penOf(upper[x + 1], odd);
                lower[x] = penOf(lower[x], odd);
                lower[x + 1] = penOf(lower[x + 1], even);
            }
        }
    }
}
