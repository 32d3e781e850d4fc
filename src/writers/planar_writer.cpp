#include "writers/planar_writer.hpp"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kLaneBit0 = 0x0101010101010101U;

// Two neighbouring cells as one word: cell x in the low half, x + 1 in the
// high half.
inline uint64_t cellPair(const Cell* cells)
{
    uint64_t pair = 0;
    memcpy(&pair, cells, sizeof pair);
    if constexpr (std::endian::native == std::endian::big) {
        pair = (pair << 32) | (pair >> 32);
    }
    return pair;
}

// Bits 0 and 1 of a row's eight cells in the eight byte lanes of one word,
// from the least significant lane up: cells 0, 2, 4, 6, 1, 3, 5, 7.
constexpr int32_t kLaneCell[8] = {0, 2, 4, 6, 1, 3, 5, 7};

inline uint64_t rowLanes(const Cell* cells)
{
    constexpr uint64_t kTwoBits = 0x0000000300000003U;
    return (cellPair(cells) & kTwoBits) | (cellPair(cells + 2) & kTwoBits) << 8 |
           (cellPair(cells + 4) & kTwoBits) << 16 | (cellPair(cells + 6) & kTwoBits) << 24;
}

// Multiplying the lanes' bit 0 by this moves lane i to bit 63 - (its cell),
// so that the top byte holds cell 0 in bit 7 down to cell 7 in bit 0. No two
// partial products share a bit, so no carry disturbs the top byte.
constexpr uint64_t makeGather()
{
    uint64_t gather = 0;
    for (int32_t i = 0; i < 8; ++i) {
        gather |= uint64_t{1} << (63 - kLaneCell[i] - 8 * i);
    }
    return gather;
}

constexpr uint64_t kGatherLanes = makeGather();

// One planar byte: bit `bit` (0 or 1) of each cell, cell 0 as bit 7. The
// same as shifting the byte left once per cell and adding the cell's bit.
inline uint8_t packLanes(uint64_t lanes, int bit)
{
    return static_cast<uint8_t>((((lanes >> bit) & kLaneBit0) * kGatherLanes) >> 56);
}

}  // namespace

size_t writePlanarPatterns(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                           std::span<uint8_t> out)
{
    const bool twoPlanes = layout.planeCode == 3;
    const int32_t down = layout.tilesDown;
    uint8_t* byte = out.data();
    for (int32_t c = 0; c < patnum; ++c) {
        for (int32_t r = 0; r < down; ++r) {
            for (int32_t k = 0; k < layout.tilesAcross; ++k) {
                const int32_t column = 8 * k;
                for (int32_t y = 0; y < 8; ++y) {
                    const uint64_t lanes = rowLanes(&sheet.cells[8 * down * c + 8 * r + y][column]);
                    *byte++ = packLanes(lanes, 1);
                    if (twoPlanes) {
                        *byte++ = packLanes(lanes, 0);
                    }
                }
            }
        }
    }
    return static_cast<size_t>(byte - out.data());
}
