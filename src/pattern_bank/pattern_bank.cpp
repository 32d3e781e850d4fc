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
            for (int32_t& cell : row) {
                cell = 8;
            }
        }
    }
}

namespace {

// kRowBits.planes[i].cells[v][x] is the plane bit 1 << i where bit 7 - x of
// the row byte v is set, else 0: merging a row is then an OR of eight cells,
// which the compiler does as two vector operations.
struct RowBits {
    int32_t cells[256][8];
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
                table.planes[i].cells[v][x] = ((v >> (7 - x)) & 1) << i;
            }
        }
    }
    return table;
}

constexpr RowBitTable kRowBits = makeRowBits();

// ORs bits into the eight cells of one pattern row.
inline void mergeRow(int32_t* __restrict row, const int32_t* __restrict bits)
{
    for (int32_t x = 0; x < 8; ++x) {
        row[x] |= bits[x];
    }
}

// Pens by cell value 0..15 for cells whose x + y is even and odd; values
// 0..7 hold no colour and give the blank pen, as every value above 15 does.
constexpr int32_t kPens[2][16] = {
    {7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 3, 0, 3, 1, 2, 2},  // even
    {7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 3, 1, 1, 1, 2, 2},  // odd: both checkerboards show pen 1
};

inline int32_t penOf(int32_t value, const int32_t* pens)
{
    return static_cast<uint32_t>(value) < 16U ? pens[value] : kBlankPen;
}

// True when every cell of the pattern holds a value 0..15 (loading leaves
// 8..15), so that its cells index the pen tables directly.
inline bool holdsNibbles(const int32_t (&pattern)[8][8])
{
    int32_t any[8] = {};
    for (const auto& row : pattern) {
        for (int32_t x = 0; x < 8; ++x) {
            any[x] |= row[x];
        }
    }
    int32_t all = 0;
    for (const int32_t bits : any) {
        all |= bits;
    }
    return (all & ~15) == 0;
}

}  // namespace

namespace {

// Merges the next eight row bytes of the stream into one file pattern. From
// the first failed read on (failed) a row counts as 0xFF and the stream is
// not asked again.
inline void mergeFilePattern(int32_t (&pattern)[8][8], const int32_t (*bits)[8], FILE* in,
                             bool& failed)
{
    int32_t y = 0;
    if (!failed) [[likely]] {
        for (; y < 8; ++y) {
            const int v = getc_unlocked(in);
            if (v == EOF) [[unlikely]] {
                failed = true;
                break;
            }
            mergeRow(pattern[y], bits[v]);
        }
    }
    for (; y < 8; ++y) {
        mergeRow(pattern[y], bits[0xFF]);
    }
}

// Merges one plane of the built-ins: a dot is a set bit in every plane.
inline void mergeBuiltins(PatternBank& bank, int32_t plane)
{
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        for (int32_t y = 0; y < 8; ++y) {
            int32_t* row = bank.cells[kFilePatterns + i][y];
            for (int32_t x = 0; x < 8; ++x) {
                row[x] |= BuiltinPatterns[i][y][x] << plane;
            }
        }
    }
}

}  // namespace

void loadPatterns(PatternBank& bank, FILE* in)
{
    // The stream belongs to this thread alone, so it is read without locking.
    bool failed = false;
    for (int32_t plane = 0; plane < 3; ++plane) {
        const int32_t(*bits)[8] = kRowBits.planes[plane].cells;
        for (int32_t p = 0; p < kFilePatterns; ++p) {
            mergeFilePattern(bank.cells[p], bits, in, failed);
        }
        // The built-ins sit between the planes and consume no bytes.
        mergeBuiltins(bank, plane);
    }
}

int32_t penForCell(int32_t value, int32_t x, int32_t y)
{
    return penOf(value, kPens[(x + y) & 1]);
}

void reduceColours(PatternBank& bank)
{
    const int32_t* even = kPens[0];
    const int32_t* odd = kPens[1];
    for (auto& pattern : bank.cells) {
        const bool nibbles = holdsNibbles(pattern);
        // Rows in pairs: column 0 of an even row is even, of an odd row odd.
        for (int32_t y = 0; y < 8; y += 2) {
            int32_t* upper = pattern[y];
            int32_t* lower = pattern[y + 1];
            if (nibbles) {
                for (int32_t x = 0; x < 8; x += 2) {
                    upper[x] = even[upper[x]];
                    upper[x + 1] = odd[upper[x + 1]];
                    lower[x] = odd[lower[x]];
                    lower[x + 1] = even[lower[x + 1]];
                }
            } else {
                for (int32_t x = 0; x < 8; x += 2) {
                    upper[x] = penOf(upper[x], even);
                    upper[x + 1] = penOf(upper[x + 1], odd);
                    lower[x] = penOf(lower[x], odd);
                    lower[x + 1] = penOf(lower[x + 1], even);
                }
            }
        }
    }
}
