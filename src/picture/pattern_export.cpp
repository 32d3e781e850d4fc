#include <bit>
#include <cstring>

#include "picture/pattern_picture.hpp"
#include "picture/png_codec.hpp"

namespace {

// The sheet as the export draws it: the unscaled rows, and one scaled row.
struct ExportState {
    uint32_t scale;
    uint8_t packed[kPictureSide][kPictureSide / 2];  // the unscaled rows, two pixels a byte
    uint8_t row[kExportRowBytes];                    // one scaled row
};

ExportState exportState;

// kNibbles.rows[v]: the plane byte v as the four bytes of a row of 4-bit
// pixels in memory, bit 7 - x of v as bit 0 of pixel x's nibble (the high
// nibble of byte x / 2 for an even x). Shifted by the plane number, it is
// that plane's bits of the pixels' colours: the same as testing 0x80 >> x
// against each plane's byte for each pixel x.
struct NibbleTable {
    uint32_t rows[256];
};

constexpr NibbleTable makeNibbles()
{
    NibbleTable table{};
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t bytes[4] = {};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t pair = v >> (6 - 2 * k) & 3;  // pixels 2k and 2k + 1
            bytes[k] = static_cast<uint8_t>((pair >> 1) << 4 | (pair & 1));
        }
#if defined(__cpp_lib_bit_cast)
        table.rows[v] = std::bit_cast<uint32_t>(bytes);
#else
        // The C++ library of Emscripten 3.1 has no std::bit_cast yet; its
        // compiler has the builtin that std::bit_cast is made of.
        table.rows[v] = __builtin_bit_cast(uint32_t, bytes);
#endif
    }
    return table;
}

constexpr NibbleTable kNibbles = makeNibbles();

// Row y of the unscaled picture, as it stands.
const uint8_t* unscaledRow(void* context, uint32_t y)
{
    return static_cast<ExportState*>(context)->packed[y];
}

// Row y of the scaled picture: row y / scale of the unscaled one, every
// pixel repeated scale times.
const uint8_t* scaledRow(void* context, uint32_t y)
{
    auto& state = *static_cast<ExportState*>(context);
    const uint8_t* packed = state.packed[y / state.scale];
    const uint32_t side = kPictureSide * state.scale;
    memset(state.row, 0, side / 2);
    for (uint32_t x = 0; x < side; ++x) {
        const uint32_t source = x / state.scale;
        const auto colour =
            static_cast<uint8_t>(packed[source / 2] >> (source % 2 == 0 ? 4 : 0) & 15);
        state.row[x / 2] = static_cast<uint8_t>(state.row[x / 2] | colour << (x % 2 == 0 ? 4 : 0));
    }
    return state.row;
}

}  // namespace

size_t exportPicture(PatternFileBytes patterns, uint32_t scale, ExportBuffer out,
                     char (&reason)[kReasonBytes])
{
    ExportState& state = exportState;
    // Pattern p's row r is byte 8p + r of each plane; the picture's row
    // y holds row y % 8 of patterns 16 (y / 8) .. 16 (y / 8) + 15.
    const uint8_t* plane = patterns.data();
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        for (uint32_t p = 0; p < 16; ++p) {
            const size_t at = 8 * (16 * size_t{y / 8} + p) + y % 8;
            const uint32_t nibbles = kNibbles.rows[plane[at]] |
                                     kNibbles.rows[plane[kPlaneBytes + at]] << 1 |
                                     kNibbles.rows[plane[size_t{2} * kPlaneBytes + at]] << 2;
            memcpy(&state.packed[y][size_t{4} * p], &nibbles, sizeof nibbles);
        }
    }
    state.scale = scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale;
    const uint32_t side = kPictureSide * state.scale;
    return writeIndexedPng(
        IndexedPicture{side, side, state.scale == 1 ? unscaledRow : scaledRow, &state}, out,
        reason);
}
