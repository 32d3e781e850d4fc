#include "writers/bmp_writer.hpp"

#include <climits>

// Entries 8..15: 8 + n has blue for bit 1 of n, red for bit 2, green for 4.
const int32_t BmpPalette[16] = {
    0x000000,  // pen 0: black
    0xAC00FF,  // pen 1
    0xFFAC00,  // pen 2
    0xFF00AC,  // pen 3
    0x00FFAC,  // no pen
    0x00ACFF,  // no pen
    0xACFF00,  // no pen
    0xACACAC,  // blank pen 7: grey
    0x000000,  // black
    0x0000FF,  // blue
    0xFF0000,  // red
    0xFF00FF,  // magenta
    0x00FF00,  // green
    0x00FFFF,  // cyan
    0xFFFF00,  // yellow
    0xFFFFFF,  // white
};

void writeLe32(int32_t value, FILE* out)
{
    const auto bits = static_cast<uint32_t>(value);
    putc_unlocked(static_cast<int>(bits & 0xFFU), out);
    putc_unlocked(static_cast<int>((bits >> 8) & 0xFFU), out);
    putc_unlocked(static_cast<int>((bits >> 16) & 0xFFU), out);
    putc_unlocked(static_cast<int>(bits >> 24), out);
}

namespace {

void writeLe16(int32_t value, FILE* out)
{
    putc_unlocked(value & 0xFF, out);
    putc_unlocked((value >> 8) & 0xFF, out);
}

}  // namespace

void writeBmpHeader(int32_t width, int32_t height, FILE* out)
{
    // Widths are 16 or 32 pixels and heights at most 4096 rows, so the
    // product stays far inside 32 bits.
    const int32_t pixelBytes = height > 0 ? height * width / 2 : 0;
    putc_unlocked('B', out);
    putc_unlocked('M', out);
    writeLe32(kBmpHeaderBytes + pixelBytes, out);
    writeLe32(0, out);  // reserved
    writeLe32(kBmpHeaderBytes, out);
    writeLe32(40, out);  // information header size
    writeLe32(width, out);
    writeLe32(height, out);  // positive: rows are stored bottom-up
    writeLe16(1, out);       // colour planes
    writeLe16(4, out);       // bits per pixel
    writeLe32(0, out);       // no compression
    writeLe32(0, out);       // image size
    writeLe32(0, out);       // horizontal resolution
    writeLe32(0, out);       // vertical resolution
    writeLe32(16, out);      // colours used
    writeLe32(0, out);       // important colours
    for (int32_t colour : BmpPalette) {
        writeLe32(colour, out);
    }
}

namespace {

// Sheet rows rows - 1 down to 0, each twice: one byte per cell, its low four
// bits in both nibbles, so every cell is two equal 4-bit pixels. A row's
// bytes are worked out once for both copies.
template <int32_t Columns> void writePixelRows(const TileSheet& sheet, int32_t rows, FILE* out)
{
    for (int32_t s = rows - 1; s >= 0; --s) {
        uint8_t bytes[2 * Columns];
        const int32_t* cells = sheet.cells[s];
        for (int32_t x = 0; x < Columns; ++x) {
            const auto byte = static_cast<uint8_t>((cells[x] & 15) * 17);
            bytes[x] = byte;
            bytes[Columns + x] = byte;
        }
#pragma GCC unroll 8
        for (const uint8_t byte : bytes) {
            putc_unlocked(byte, out);
        }
    }
}

}  // namespace

void writeBmpSheet(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum, FILE* out)
{
    const int32_t width = 16 * layout.tilesAcross;
    if (patnum <= 0) {
        // No rows. The height field still tells the (negative) height of
        // patnum characters; one that would not fit 32 bits is held at the
        // most negative value instead of wrapping to a positive height that
        // promises pixel data.
        const int64_t height = int64_t{16} * layout.tilesDown * patnum;
        writeBmpHeader(width, height < INT32_MIN ? INT32_MIN : static_cast<int32_t>(height), out);
        return;
    }
    const int32_t rows = 8 * layout.tilesDown * patnum;
    writeBmpHeader(width, 2 * rows, out);
    if (layout.tilesAcross == 1) {
        writePixelRows<8>(sheet, rows, out);
    } else {
        writePixelRows<16>(sheet, rows, out);
    }
}
