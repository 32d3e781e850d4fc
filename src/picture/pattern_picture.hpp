#pragma once

// A pattern file as a picture and back, in memory: the 256 patterns of the
// file's first 6144 bytes as a 128x128 PNG, 16 patterns a row, every pixel
// its colour 0..7. Nothing here touches a file, stream or message; libpng's
// warnings are dropped, and its errors and the import's refusals become the
// result, with the reason as text for the caller to show.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pattern_bank/pattern_bank.hpp"

// Width and height of the picture in pixels: 16 patterns of 8.
constexpr uint32_t kPictureSide = 128;

// The largest PNG file an import decodes.
constexpr size_t kMaxPictureFileBytes = size_t{4} << 20;

// Room for an exported PNG: 128 rows of 64 bytes, deflated, and the chunks
// around them (a few hundred bytes more than the rows at worst).
constexpr size_t kExportBytes = 16384;
using ExportBuffer = std::span<uint8_t, kExportBytes>;

// Room for the reason a picture is refused: libpng's text for a file it
// cannot decode, or the import's own.
constexpr size_t kReasonBytes = 200;

// Writes the picture of the patterns into out as an indexed PNG of bit
// depth 4 whose 8-entry palette shows the colours (index = colour), and
// returns its length. Returns 0 only when libpng fails, with its text in
// reason.
size_t exportPicture(PatternFileBytes patterns, ExportBuffer out, char (&reason)[kReasonBytes]);

enum class ImportFailure {
    none,
    tooLarge,           // more than kMaxPictureFileBytes: not decoded at all
    notDecoded,         // libpng refused the file; reason holds its text
    wrongSize,          // width x height is not 128 x 128; no row was decoded
    notPatternColour,   // value is the pixel's 0xRRGGBB
    paletteIndex,       // value is the pixel's palette index, 8 or more
    partlyTransparent,  // alpha neither 0 nor full
};

struct ImportResult {
    ImportFailure failure;
    uint32_t width;  // the picture's, once its header is read
    uint32_t height;
    uint32_t x;  // the first refused pixel in reading order
    uint32_t y;
    uint32_t value;
    char reason[kReasonBytes];  // why the picture is refused, one line without a line break
};

// Decodes a PNG of 128x128 pixels, every pixel one of the eight colours,
// into the three planes of a pattern file. An indexed picture's palette
// index is the colour, whatever its palette and transparency say; any other
// picture, its samples reduced to 8 bits and grey taken as R = G = B, must
// show exactly the colours, and a fully transparent pixel is colour 0.
// patterns is written only when the import succeeds.
ImportResult importPicture(std::span<const uint8_t> file,
                           std::span<uint8_t, kPatternFileBytes> patterns);
