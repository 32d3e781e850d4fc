#include "pattern_bank/pattern_bank.hpp"

#include <bit>
#include <cstring>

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

// A pattern row's eight cells as one 64-bit word, column x in byte lane x
// of memory, so that a row is read or written with one move.
inline uint64_t loadRow(const Cell* cells)
{
    uint64_t row = 0;
    memcpy(&row, cells, sizeof row);
    return row;
}

inline void storeRow(Cell* cells, uint64_t row)
{
    memcpy(cells, &row, sizeof row);
}

// The bit of a word that holds bit 0 of column x's cell.
constexpr int32_t laneShift(int32_t x)
{
    return 8 * (std::endian::native == std::endian::little ? x : 7 - x);
}

// kSpread.rows[v] holds 1 in the lane of each column x whose bit 7 - x is
// set in the row byte v: the same as testing the mask 0x80 >> x against v
// for each column. Shifted by the plane number, it is that plane's bits.
struct SpreadTable {
    uint64_t rows[256];
};

constexpr SpreadTable makeSpread()
{
    SpreadTable table{};
    for (int32_t v = 0; v < 256; ++v) {
        for (int32_t x = 0; x < 8; ++x) {
            table.rows[v] |= static_cast<uint64_t>((v >> (7 - x)) & 1) << laneShift(x);
        }
    }
    return table;
}

constexpr SpreadTable kSpread = makeSpread();

// The built-ins' rows, 7 in each lane with a dot: a dot is a set bit in all
// three planes.
struct BuiltinRows {
    uint64_t rows[kBuiltinCount][8];
};

constexpr BuiltinRows makeBuiltinRows()
{
    BuiltinRows table{};
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                table.rows[i][y] |= static_cast<uint64_t>(BuiltinPatterns[i][y][x] * 7)
                                    << laneShift(x);
            }
        }
    }
    return table;
}

constexpr BuiltinRows kBuiltinRows = makeBuiltinRows();

// Pens of the loaded cell values 8..15 (colours 0..7) for cells whose x + y
// is even and odd: colour 3 is a checkerboard of pens 0 and 1, colour 4 of
// pens 3 and 1.
constexpr Cell kPens[2][8] = {
    {0, 0, 3, 0, 3, 1, 2, 2},  // even
    {0, 0, 3, 1, 1, 1, 2, 2},  // odd: both checkerboards show pen 1
};

// Sixteen cells: two pattern rows, an even one and the odd one below it.
using Lanes = uint8_t __attribute__((vector_size(16)));

// The lanes of two such rows whose x + y is odd.
constexpr Lanes kOddLanes = {0,    0xFF, 0,    0xFF, 0,    0xFF, 0,    0xFF,
                             0xFF, 0,    0xFF, 0,    0xFF, 0,    0xFF, 0};

// The same lanes as eight 16-bit words, for shifts: a word shift moves bits
// across the two bytes of a word, but only bits 0..2 of each byte are used.
using Words = uint16_t __attribute__((vector_size(16)));

inline Lanes shiftedRight(Lanes lanes, int bits)
{
    return reinterpret_cast<Lanes>(reinterpret_cast<Words>(lanes) >> bits);
}

// kPens worked out on sixteen cells at once from the colour's bits b2 b1 b0
// (bit 0 of b0, b1 and b2 is that bit of the cell; higher bits are noise),
// and the blank pen for every value outside 8..15.
inline Lanes pensOf(Lanes value)
{
    const Lanes b0 = value;
    const Lanes b1 = shiftedRight(value, 1);
    const Lanes b2 = shiftedRight(value, 2);
    // Pen bit 0: colours 2, 3, 4, 5 (b1 XOR b2), but colour 3 (b0 AND b1)
    // only on odd cells.
    const Lanes low = (b1 ^ b2) & ~(b0 & b1 & ~kOddLanes);
    // Pen bit 1: colours 2, 6, 7 (b1 unless b0 without b2), and colour 4
    // (b2 alone) only on even cells.
    const Lanes high = (b1 & ~(b0 & ~b2)) | (b2 & ~(b0 | b1) & ~kOddLanes);
    const Lanes pens = ((high & 1) << 1) | (low & 1);
    const auto loaded = reinterpret_cast<Lanes>((value & 0xF8) == 8);
    return pens | (~loaded & kBlankPen);
}

// Any value that is no loaded cell gives the blank pen.
inline Cell penOf(Cell value, const Cell* pens)
{
    const auto colour = static_cast<uint32_t>(value) - 8U;
    return colour < 8U ? pens[colour] : kBlankPen;
}

}  // namespace

void loadPatterns(PatternBank& bank, PatternFileBytes patterns)
{
    // Byte i of each plane is row i % 8 of pattern i / 8: bank row i, whose
    // cells take plane bits 1, 2 and 4 from the three planes' bytes i.
    const uint8_t* plane0 = patterns.data();
    const uint8_t* plane1 = plane0 + kPlaneBytes;
    const uint8_t* plane2 = plane1 + kPlaneBytes;
    Cell* rows = &bank.cells[0][0][0];
    for (int32_t i = 0; i < kPlaneBytes; ++i) {
        const uint64_t bits =
            kSpread.rows[plane0[i]] | kSpread.rows[plane1[i]] << 1 | kSpread.rows[plane2[i]] << 2;
        storeRow(rows + 8 * i, loadRow(rows + 8 * i) | bits);
    }
    // The built-ins sit between the planes and consume no bytes.
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        for (int32_t y = 0; y < 8; ++y) {
            Cell* row = bank.cells[kFilePatterns + i][y];
            storeRow(row, loadRow(row) | kBuiltinRows.rows[i][y]);
        }
    }
}

Cell penForCell(Cell value, int32_t x, int32_t y)
{
    return penOf(value, kPens[(x + y) & 1]);
}

void reduceColours(PatternBank& bank)
{
    // Two rows at a time; row pairs start at an even row, so column 0 of
    // the first row is even.
    Cell* cells = &bank.cells[0][0][0];
    for (size_t i = 0; i < sizeof bank.cells; i += sizeof(Lanes)) {
        Lanes lanes;
        memcpy(&lanes, cells + i, sizeof lanes);
        lanes = pensOf(lanes);
        memcpy(cells + i, &lanes, sizeof lanes);
    }
}
