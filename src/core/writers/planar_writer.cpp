#include "core/writers/planar_writer.hpp"

#include "core/writers/planar_writer_forms.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define GLYPHARO_PLANAR_VECTORS 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define GLYPHARO_PLANAR_VECTORS 1
#endif

namespace {

constexpr uint64_t kLaneBit0 = 0x0101010101010101U;

// A pattern row's eight cells as one word, column x in bits 8x..8x+7.
inline uint64_t rowLanes(const Cell* cells)
{
    uint64_t lanes = 0;
    memcpy(&lanes, cells, sizeof lanes);
    if constexpr (std::endian::native == std::endian::big) {
        lanes = __builtin_bswap64(lanes);
    }
    return lanes;
}

// Multiplying the lanes' bit 0 by this moves column x's bit (bit 8x) to bit
// 63 - x, so that the top byte holds column 0 in bit 7 down to column 7 in
// bit 0. No two partial products share a bit, so no carry disturbs it.
constexpr uint64_t kGatherLanes = 0x8040201008040201U;

// One planar byte: bit `bit` (0 or 1) of each cell, column 0 as bit 7. The
// same as shifting the byte left once per cell and adding the cell's bit.
inline uint8_t packLanes(uint64_t lanes, int bit)
{
    return static_cast<uint8_t>((((lanes >> bit) & kLaneBit0) * kGatherLanes) >> 56);
}

// The planar bytes of rows y and y + 1 of one tile (first: row y's cells;
// the next row is 16 cells on): bit 1 of each row, and bit 0 after it for
// two planes. Returns where the next bytes go.
template <bool TwoPlanes> inline uint8_t* packWords(const Cell* first, uint8_t* out)
{
    for (const Cell* row : {first, first + kSheetColumns}) {
        const uint64_t lanes = rowLanes(row);
        *out++ = packLanes(lanes, 1);
        if constexpr (TwoPlanes) {
            *out++ = packLanes(lanes, 0);
        }
    }
    return out;
}

#if defined(__SSE2__)
// The same with SSE2: both rows in one register, each row's lanes reversed
// so that column 0 is its last lane; a lane's bit moved to its sign bit,
// movemask then gathers the eight columns of a row as one byte, column 0 in
// bit 7.
template <bool TwoPlanes> inline uint8_t* packVectors(const Cell* first, uint8_t* out)
{
    const __m128i rows = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + kSheetColumns)));
    __m128i reversed = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rows, 0x1B), 0x1B);
    reversed = _mm_or_si128(_mm_slli_epi16(reversed, 8), _mm_srli_epi16(reversed, 8));
    const __m128i high = _mm_slli_epi16(reversed, 6);  // pen bit 1 in the sign bits
    if constexpr (TwoPlanes) {
        const __m128i low = _mm_slli_epi16(reversed, 7);  // pen bit 0
        const auto bytes =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_unpacklo_epi64(high, low)) |
                                  _mm_movemask_epi8(_mm_unpackhi_epi64(high, low)) << 16);
        memcpy(out, &bytes, sizeof bytes);
        return out + 4;
    } else {
        const auto bytes = static_cast<uint16_t>(_mm_movemask_epi8(high));
        memcpy(out, &bytes, sizeof bytes);
        return out + 2;
    }
}
#elif defined(__wasm_simd128__)
// The same with WebAssembly's SIMD: one shuffle reverses each row's lanes,
// a shift of each lane moves its bit to the sign bit, and bitmask gathers
// the sign bits as movemask does. WebAssembly is little-endian, so the
// mask's bytes are stored as they stand.
template <bool TwoPlanes> inline uint8_t* packVectors(const Cell* first, uint8_t* out)
{
    uint64_t halves[2];
    memcpy(&halves[0], first, sizeof halves[0]);
    memcpy(&halves[1], first + kSheetColumns, sizeof halves[1]);
    const v128_t rows =
        wasm_i64x2_make(static_cast<int64_t>(halves[0]), static_cast<int64_t>(halves[1]));
    const v128_t reversed =
        wasm_i8x16_shuffle(rows, rows, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const v128_t high = wasm_i8x16_shl(reversed, 6);  // pen bit 1 in the sign bits
    if constexpr (TwoPlanes) {
        const v128_t low = wasm_i8x16_shl(reversed, 7);  // pen bit 0
        const uint32_t bytes = wasm_i8x16_bitmask(wasm_i64x2_shuffle(high, low, 0, 2)) |
                               wasm_i8x16_bitmask(wasm_i64x2_shuffle(high, low, 1, 3)) << 16;
        memcpy(out, &bytes, sizeof bytes);
        return out + 4;
    } else {
        const auto bytes = static_cast<uint16_t>(wasm_i8x16_bitmask(high));
        memcpy(out, &bytes, sizeof bytes);
        return out + 2;
    }
}
#endif

// Characters in order, a character's tiles in reading order, a tile's rows
// top to bottom: the tiles of a tile row of the sheet side by side.
template <uint8_t* (*Pack)(const Cell*, uint8_t*)>
uint8_t* writeTiles(const TileSheet& sheet, int32_t tileRows, int32_t across, uint8_t* out)
{
    for (int32_t r = 0; r < tileRows; ++r) {
        for (int32_t k = 0; k < across; ++k) {
            for (int32_t y = 0; y < 8; y += 2) {
                out = Pack(sheet.cells[ptrdiff_t{8} * r + y] + ptrdiff_t{8} * k, out);
            }
        }
    }
    return out;
}

template <uint8_t* (*PackOne)(const Cell*, uint8_t*), uint8_t* (*PackTwo)(const Cell*, uint8_t*)>
size_t writeForm(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                 std::span<uint8_t> out)
{
    if (patnum <= 0) {
        return 0;
    }
    const int32_t tileRows = patnum * layout.tilesDown;
    uint8_t* end = layout.planeCode == kTwoPlanes
                       ? writeTiles<PackTwo>(sheet, tileRows, layout.tilesAcross, out.data())
                       : writeTiles<PackOne>(sheet, tileRows, layout.tilesAcross, out.data());
    return static_cast<size_t>(end - out.data());
}

}  // namespace

size_t writePlanarWords(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                        std::span<uint8_t> out)
{
    return writeForm<packWords<false>, packWords<true>>(sheet, layout, patnum, out);
}

bool writePlanarVectors(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                        std::span<uint8_t> out, size_t& length)
{
#if defined(GLYPHARO_PLANAR_VECTORS)
    length = writeForm<packVectors<false>, packVectors<true>>(sheet, layout, patnum, out);
    return true;
#else
    (void)sheet;
    (void)layout;
    (void)patnum;
    (void)out;
    (void)length;
    return false;
#endif
}

size_t writePlanarPatterns(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                           std::span<uint8_t> out)
{
    size_t length = 0;
    if (writePlanarVectors(sheet, layout, patnum, out, length)) {
        return length;
    }
    return writePlanarWords(sheet, layout, patnum, out);
}
