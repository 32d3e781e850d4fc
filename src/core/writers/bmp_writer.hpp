#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/layout.hpp"
#include "core/tile_sheet/tile_sheet.hpp"

// Bytes before the pixel data: 14-byte file header, 40-byte information
// header and 16 palette entries of 4 bytes.
constexpr int32_t kBmpHeaderBytes = 118;

// Stores a 32-bit value as four bytes at out, least significant first.
void writeLe32(int32_t value, uint8_t* out);

// Stores the 118 bytes from the signature to the end of the palette for a
// 4-bit picture of width x height pixels at out. The file size field counts
// pixel data only when height > 0.
void writeBmpHeader(int32_t width, int32_t height, uint8_t* out);

// Encodes the laid-out region of the sheet into out as an uncompressed
// 16-colour BMP, every cell a 2x2 block of pixels of palette index pen,
// sheet row 0 at the top, and returns its length. patnum <= 0 gives the 118
// header bytes alone. out must hold the whole picture (at most 33654 bytes
// within the sheet).
size_t writeBmpSheet(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                     std::span<uint8_t> out);
