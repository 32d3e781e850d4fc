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

// ORs bit into the cells of one pattern row whose column bit is set in the
// row byte v (column 0 is bit 7).
void mergeRowByte(int32_t* row, int v, int32_t bit)
{
    for (int32_t x = 0, mask = 0x80; x < 8; ++x, mask >>= 1) {
        if ((v & mask) != 0) {
            row[x] |= bit;
        }
    }
}

// ORs bit into the cells of one pattern row where the built-in row has a dot.
void mergeBuiltinRow(int32_t* row, const int32_t* builtin, int32_t bit)
{
    for (int32_t x = 0; x < 8; ++x) {
        if (builtin[x] != 0) {
            row[x] |= bit;
        }
    }
}

}  // namespace

void loadPatterns(PatternBank& bank, FILE* in)
{
    // After end of file or a read error every byte counts as 0xFF, so the
    // stream is not asked again once it has failed.
    bool failed = false;
    for (int32_t bit = 1; bit <= 4; bit <<= 1) {
        for (int32_t p = 0; p < kFilePatterns; ++p) {
            for (int32_t y = 0; y < 8; ++y) {
                int v = failed ? EOF : getc(in);
                if (v == EOF) {
                    failed = true;
                    v = 0xFF;
                }
                mergeRowByte(bank.cells[p][y], v, bit);
            }
        }
        // The built-ins sit between the planes and consume no bytes.
        for (int32_t i = 0; i < kBuiltinCount; ++i) {
            for (int32_t y = 0; y < 8; ++y) {
                mergeBuiltinRow(bank.cells[kFilePatterns + i][y], BuiltinPatterns[i][y], bit);
            }
        }
    }
}

int32_t penForCell(int32_t value, int32_t x, int32_t y)
{
    const bool odd = ((x + y) & 1) != 0;
    switch (value) {
    case 8:  // colour 0
    case 9:  // colour 1: first plane
        return 0;
    case 10:  // colour 2: second plane
        return 3;
    case 11:  // colour 3: checkerboard of pens 0 and 1
        return odd ? 1 : 0;
    case 12:  // colour 4: checkerboard of pens 3 and 1
        return odd ? 1 : 3;
    case 13:  // colour 5
        return 1;
    case 14:  // colour 6
    case 15:  // colour 7
        return 2;
    default:
        return 7;
    }
}

void reduceColours(PatternBank& bank)
{
    for (auto& pattern : bank.cells) {
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                pattern[y][x] = penForCell(pattern[y][x], x, y);
            }
        }
    }
}
