#include "core/writers/bmp_writer.hpp"

#include <climits>
#include <cstring>

#include "core/palette.hpp"

void writeLe32(int32_t value, uint8_t* out)
{
    const auto bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

namespace {

void writeLe16(int32_t value, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void writeBmpHeader(int32_t width, int32_t height, uint8_t* out)
{
    // Widths are 16 or 32 pixels and heights at most 4096 rows, so the
    // product stays far inside 32 bits.
    const int32_t pixelBytes = height > 0 ? height * width / 2 : 0;
    out[0] = 'B';
    out[1] = 'M';
    writeLe32(kBmpHeaderBytes + pixelBytes, out + 2);
    writeLe32(0, out + 6);  // reserved
    writeLe32(kBmpHeaderBytes, out + 10);
    writeLe32(40, out + 14);  // information header size
    writeLe32(width, out + 18);
    writeLe32(height, out + 22);  // positive: rows are stored bottom-up
    writeLe16(1, out + 26);       // colour planes
    writeLe16(4, out + 28);       // bits per pixel
    writeLe32(0, out + 30);       // no compression
    writeLe32(0, out + 34);       // image size
    writeLe32(0, out + 38);       // horizontal resolution
    writeLe32(0, out + 42);       // vertical resolution
    writeLe32(16, out + 46);      // colours used
    writeLe32(0, out + 50);       // important colours
    for (int32_t i = 0; i < 16; ++i) {
        writeLe32(BmpPalette[i], out + 54 + ptrdiff_t{4} * i);
    }
}

namespace {

// Sheet rows rows - 1 down to 0, each twice: one byte per cell, its low four
// bits in both nibbles, (cell AND 15) x 17, so every cell is two equal 4-bit
// pixels. Eight cells are worked out at once as the bytes of a word, and a
// row's bytes once for both copies.
template <int32_t Columns>
uint8_t* writePixelRows(const TileSheet& sheet, int32_t rows, uint8_t* out)
{
    constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FU;
    for (int32_t s = rows - 1; s >= 0; --s) {
        const Cell* cells = sheet.cells[s];
        for (int32_t x = 0; x < Columns; x += 8) {
            uint64_t pixels = 0;
            memcpy(&pixels, cells + x, sizeof pixels);
            pixels &= kLowNibbles;
            pixels |= pixels << 4;  // n x 17 for n < 16
            memcpy(out + x, &pixels, sizeof pixels);
        }
        memcpy(out + Columns, out, Columns);
        out += ptrdiff_t{2} * Columns;
    }
    return out;
}

}  // namespace

size_t writeBmpSheet(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                     std::span<uint8_t> out)
{
    const int32_t width = 16 * layout.tilesAcross;
    if (patnum <= 0) {
        // No rows. The height field still tells the (negative) height of
        // patnum characters; one that would not fit 32 bits is held at the
        // most negative value instead of wrapping to a positive height that
        // promises pixel data.
        const int64_t height = int64_t{16} * layout.tilesDown * patnum;
        writeBmpHeader(width, height < INT32_MIN ? INT32_MIN : static_cast<int32_t>(height),
                       out.data());
        return kBmpHeaderBytes;
    }
    const int32_t rows = 8 * layout.tilesDown * patnum;
    writeBmpHeader(width, 2 * rows, out.data());
    uint8_t* pixels = out.data() + kBmpHeaderBytes;
    uint8_t* end = layout.tilesAcross == 1 ? writePixelRows<8>(sheet, rows, pixels)
                                           : writePixelRows<16>(sheet, rows, pixels);
    return static_cast<size_t>(end - out.data());
}
