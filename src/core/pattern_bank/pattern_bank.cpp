#include "core/pattern_bank/pattern_bank.hpp"

#include <bit>
#include <cstring>

#include "core/pattern_bank/pattern_bank_forms.hpp"
#include "core/processor.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
// SSSE3's byte shuffle, compiled for it wherever the compiler targets x86,
// taken where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define GLYPHARO_SHUFFLES 1
#endif

constexpr int32_t BuiltinPatterns[kBuiltinCount][8][8] = {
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

void padPatternFile(std::span<uint8_t, kPatternFileBytes> patterns, size_t length)
{
    for (size_t i = length; i < patterns.size(); ++i) {
        patterns[i] = kMissingByte;
    }
}

void setPatternColour(std::span<uint8_t, kPatternFileBytes> patterns, int32_t pattern, int32_t x,
                      int32_t y, int32_t colour)
{
    const size_t row = size_t{8} * static_cast<size_t>(pattern) + static_cast<size_t>(y);
    const auto bit = static_cast<uint8_t>(0x80U >> x);
    for (int32_t plane = 0; plane < 3; ++plane) {
        uint8_t& byte = patterns[static_cast<size_t>(plane * kPlaneBytes) + row];
        byte = static_cast<uint8_t>((colour >> plane & 1) != 0 ? byte | bit : byte & ~bit);
    }
}

int32_t patternColourAt(PatternFileBytes patterns, int32_t pattern, int32_t x, int32_t y)
{
    const size_t row = size_t{8} * static_cast<size_t>(pattern) + static_cast<size_t>(y);
    const auto bit = static_cast<uint8_t>(0x80U >> x);
    int32_t colour = 0;
    for (int32_t plane = 0; plane < 3; ++plane) {
        if ((patterns[static_cast<size_t>(plane * kPlaneBytes) + row] & bit) != 0) {
            colour |= 1 << plane;
        }
    }
    return colour;
}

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

namespace {

// The built-ins sit between the planes and consume no bytes.
void mergeBuiltins(PatternBank& bank)
{
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        for (int32_t y = 0; y < 8; ++y) {
            Cell* row = bank.cells[kFilePatterns + i][y];
            storeRow(row, loadRow(row) | kBuiltinRows.rows[i][y]);
        }
    }
}

#if defined(GLYPHARO_SHUFFLES)
// The pens of index value XOR 8 (low four bits): the loaded values 8..15
// find theirs in entries 0..7, values 0..7 the blank pen in entries 8..15.
__attribute__((target("ssse3"))) void reduceShuffled(PatternBank& bank)
{
    const __m128i evenPens = _mm_setr_epi8(0, 0, 3, 0, 3, 1, 2, 2, 7, 7, 7, 7, 7, 7, 7, 7);
    const __m128i oddPens = _mm_setr_epi8(0, 0, 3, 1, 1, 1, 2, 2, 7, 7, 7, 7, 7, 7, 7, 7);
    __m128i oddLanes;
    memcpy(&oddLanes, &kOddLanes, sizeof oddLanes);
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i highNibble = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i blank = _mm_set1_epi8(kBlankPen);
    auto* cells = reinterpret_cast<__m128i*>(&bank.cells[0][0][0]);
    for (size_t i = 0; i < sizeof bank.cells / sizeof(__m128i); ++i) {
        const __m128i value = _mm_load_si128(cells + i);
        const __m128i index = _mm_and_si128(_mm_xor_si128(value, eight), lowNibble);
        const __m128i even = _mm_shuffle_epi8(evenPens, index);
        const __m128i odd = _mm_shuffle_epi8(oddPens, index);
        __m128i pens = _mm_xor_si128(even, _mm_and_si128(_mm_xor_si128(even, odd), oddLanes));
        // Values of 16 and more are no loaded cell either.
        const __m128i small = _mm_cmpeq_epi8(_mm_and_si128(value, highNibble), _mm_setzero_si128());
        pens = _mm_or_si128(pens, _mm_andnot_si128(small, blank));
        _mm_store_si128(cells + i, pens);
    }
}
#elif defined(__wasm_simd128__)
// The same lookup with WebAssembly's swizzle, which every engine that runs
// the module has.
void reduceSwizzled(PatternBank& bank)
{
    const v128_t evenPens = wasm_u8x16_const(0, 0, 3, 0, 3, 1, 2, 2, 7, 7, 7, 7, 7, 7, 7, 7);
    const v128_t oddPens = wasm_u8x16_const(0, 0, 3, 1, 1, 1, 2, 2, 7, 7, 7, 7, 7, 7, 7, 7);
    const v128_t oddLanes = wasm_v128_load(&kOddLanes);
    const v128_t eight = wasm_u8x16_const_splat(8);
    const v128_t lowNibble = wasm_u8x16_const_splat(0x0F);
    const v128_t highNibble = wasm_u8x16_const_splat(0xF0);
    const v128_t blank = wasm_u8x16_const_splat(kBlankPen);
    const v128_t zero = wasm_u8x16_const_splat(0);
    Cell* cells = &bank.cells[0][0][0];
    for (size_t i = 0; i < sizeof bank.cells; i += sizeof(v128_t)) {
        const v128_t value = wasm_v128_load(cells + i);
        const v128_t index = wasm_v128_and(wasm_v128_xor(value, eight), lowNibble);
        const v128_t even = wasm_i8x16_swizzle(evenPens, index);
        const v128_t odd = wasm_i8x16_swizzle(oddPens, index);
        v128_t pens = wasm_v128_bitselect(odd, even, oddLanes);
        // Values of 16 and more are no loaded cell either.
        const v128_t large = wasm_i8x16_ne(wasm_v128_and(value, highNibble), zero);
        pens = wasm_v128_or(pens, wasm_v128_and(large, blank));
        wasm_v128_store(cells + i, pens);
    }
}
#endif

}  // namespace

void loadPatternRows(PatternBank& bank, PatternFileBytes patterns)
{
    // Byte i of each plane is row i % 8 of pattern i / 8: bank row i, whose
    // cells take bits 0, 1 and 2 from the three planes' bytes i.
    const uint8_t* plane0 = patterns.data();
    const uint8_t* plane1 = plane0 + kPlaneBytes;
    const uint8_t* plane2 = plane1 + kPlaneBytes;
    Cell* rows = &bank.cells[0][0][0];
    for (size_t i = 0; i < kPlaneBytes; ++i) {
        const uint64_t bits =
            kSpread.rows[plane0[i]] | kSpread.rows[plane1[i]] << 1 | kSpread.rows[plane2[i]] << 2;
        storeRow(rows + 8 * i, loadRow(rows + 8 * i) | bits);
    }
    mergeBuiltins(bank);
}

bool loadPatternVectors(PatternBank& bank, PatternFileBytes patterns)
{
#if defined(__SSE2__)
    // Sixteen rows of each plane at once. Unpacking a register with itself
    // three times repeats each row byte in the eight lanes of its row; the
    // lane of column x keeps bit 7 - x (0x80 >> x) of it, made 0 or 1 and
    // moved to the plane's bit.
    const __m128i columnBit = _mm_setr_epi8(static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1,
                                            static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m128i one = _mm_set1_epi8(1);
    const uint8_t* planes = patterns.data();
    auto* cells = reinterpret_cast<__m128i*>(&bank.cells[0][0][0]);
    for (size_t i = 0; i < kPlaneBytes; i += 16) {
        __m128i bits[8];
        for (int32_t plane = 0; plane < 3; ++plane) {
            const uint8_t* rowBytes = planes + static_cast<size_t>(plane) * kPlaneBytes + i;
            const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowBytes));
            const __m128i pairs[2] = {_mm_unpacklo_epi8(rows, rows), _mm_unpackhi_epi8(rows, rows)};
            for (int32_t h = 0; h < 2; ++h) {
                const __m128i fours[2] = {_mm_unpacklo_epi16(pairs[h], pairs[h]),
                                          _mm_unpackhi_epi16(pairs[h], pairs[h])};
                for (int32_t q = 0; q < 2; ++q) {
                    const __m128i eights[2] = {_mm_unpacklo_epi32(fours[q], fours[q]),
                                               _mm_unpackhi_epi32(fours[q], fours[q])};
                    for (int32_t e = 0; e < 2; ++e) {
                        const int32_t j = 4 * h + 2 * q + e;  // rows i + 2j and i + 2j + 1
                        const __m128i bit = _mm_min_epu8(_mm_and_si128(eights[e], columnBit), one);
                        const __m128i weighted = _mm_slli_epi16(bit, plane);
                        bits[j] = plane == 0 ? weighted : _mm_or_si128(bits[j], weighted);
                    }
                }
            }
        }
        for (int32_t j = 0; j < 8; ++j) {
            __m128i* pair = cells + i / 2 + j;
            _mm_store_si128(pair, _mm_or_si128(_mm_load_si128(pair), bits[j]));
        }
    }
    mergeBuiltins(bank);
    return true;
#elif defined(__wasm_simd128__)
    // The same sixteen rows with WebAssembly's SIMD: one swizzle repeats the
    // bytes of rows 2j and 2j + 1 in the eight lanes of each; the lane of
    // column x keeps bit 0x80 >> x, which a comparison makes all ones or
    // none, and the plane's bit is taken from that.
    const v128_t columnBit =
        wasm_u8x16_const(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const v128_t zero = wasm_u8x16_const_splat(0);
    v128_t spread[8];
    for (int32_t j = 0; j < 8; ++j) {
        const auto first = static_cast<uint8_t>(2 * j);
        const auto second = static_cast<uint8_t>(2 * j + 1);
        spread[j] = wasm_u8x16_make(first, first, first, first, first, first, first, first, second,
                                    second, second, second, second, second, second, second);
    }
    const uint8_t* planes = patterns.data();
    Cell* cells = &bank.cells[0][0][0];
    for (size_t i = 0; i < kPlaneBytes; i += 16) {
        const v128_t rows[3] = {wasm_v128_load(planes + i),
                                wasm_v128_load(planes + kPlaneBytes + i),
                                wasm_v128_load(planes + 2 * kPlaneBytes + i)};
        for (int32_t j = 0; j < 8; ++j) {
            Cell* pair = cells + 8 * i + 16 * j;  // rows i + 2j and i + 2j + 1
            v128_t merged = wasm_v128_load(pair);
            for (int32_t plane = 0; plane < 3; ++plane) {
                const v128_t set = wasm_i8x16_ne(
                    wasm_v128_and(wasm_i8x16_swizzle(rows[plane], spread[j]), columnBit), zero);
                merged = wasm_v128_or(
                    merged, wasm_v128_and(set, wasm_i8x16_splat(static_cast<int8_t>(1 << plane))));
            }
            wasm_v128_store(pair, merged);
        }
    }
    mergeBuiltins(bank);
    return true;
#else
    (void)bank;
    (void)patterns;
    return false;
#endif
}

void loadPatterns(PatternBank& bank, PatternFileBytes patterns)
{
    if (!loadPatternVectors(bank, patterns)) {
        loadPatternRows(bank, patterns);
    }
}

Cell penForCell(Cell value, int32_t x, int32_t y)
{
    return penOf(value, kPens[(x + y) & 1]);
}

void reduceColourBits(PatternBank& bank)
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

bool reduceColourShuffles(PatternBank& bank)
{
#if defined(GLYPHARO_SHUFFLES)
    if (processorHasSsse3()) {
        reduceShuffled(bank);
        return true;
    }
#elif defined(__wasm_simd128__)
    reduceSwizzled(bank);
    return true;
#else
    (void)bank;
#endif
    return false;
}

void reduceColours(PatternBank& bank)
{
    if (!reduceColourShuffles(bank)) {
        reduceColourBits(bank);
    }
}
