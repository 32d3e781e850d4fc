#pragma once

// A pattern file as a picture and back, in memory: the 256 patterns of the
// file's first 6144 bytes as a 128x128 PNG (or that sheet scaled up for
// editing), 16 patterns a row, every pixel its colour 0..7, shown as the
// palette shows entry 8 + colour. Nothing here touches a file, stream or
// message; libpng's warnings are dropped, and its errors and the import's
// refusals become the result, with the reason as text for the caller to
// show.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pattern_bank/pattern_bank.hpp"

// Width and height of the unscaled picture in pixels: 16 patterns of 8.
constexpr uint32_t kPictureSide = 128;

// A sheet may be scaled up to this: every pixel a block of up to 8x8.
constexpr uint32_t kMaxScale = 8;

// What a scale outside 1..kMaxScale is refused with, in the command line's
// words, for every front-end.
inline constexpr const char* kScaleRefusal = "--scale takes a whole number from 1 to 8";
constexpr uint32_t kMaxPictureSide = kPictureSide * kMaxScale;

// The eight bytes every PNG file starts with: how a picture is told from a
// pattern file, whatever its name.
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The largest PNG file an import decodes.
constexpr size_t kMaxPictureFileBytes = size_t{4} << 20;

// Room for an exported PNG at the largest scale: 1024 rows of a filter
// byte and 512 bytes, deflated (at worst stored, 5 bytes a block of at most
// 64 KiB more), in IDAT chunks of 12 bytes around at most 8 KiB each, and
// the chunks before and after them.
constexpr size_t kExportRowBytes = 1 + kMaxPictureSide / 2;
constexpr size_t kExportBytes = kMaxPictureSide * kExportRowBytes * 1025 / 1024 +
                                (kMaxPictureSide * kExportRowBytes / 8192 + 1) * 12 + 1024;
using ExportBuffer = std::span<uint8_t, kExportBytes>;

// Room for the reason a picture is refused: libpng's text for a file it
// cannot decode, or the import's own.
constexpr size_t kReasonBytes = 200;

// Writes the picture of the patterns into out as an indexed PNG of bit
// depth 4 whose 8-entry palette shows the colours (index = colour), every
// pixel a scale x scale block (scale 1..kMaxScale; another is taken as the
// nearest of those), and returns its length.
// Returns 0 only when libpng fails, with its text in reason.
size_t exportPicture(PatternFileBytes patterns, uint32_t scale, ExportBuffer out,
                     char (&reason)[kReasonBytes]);

// How an indexed picture's pixels are read.
enum class ImportRule {
    byColour,  // by what the pixel shows: its palette entry's colour and alpha
    byIndex,   // its palette index is the colour, whatever the entry shows
};

enum class ImportFailure {
    none,
    tooLarge,           // more than kMaxPictureFileBytes: not decoded at all
    notDecoded,         // libpng refused the file; reason holds its text
    wrongSize,          // not 128x128 or a multiple up to 1024x1024; no row was decoded
    notPatternColour,   // value is the pixel's 0xRRGGBB
    partlyTransparent,  // alpha neither 0 nor full
    paletteIndex,       // byIndex: value is the pixel's palette index, 8 or more
    missingEntry,       // byColour: value is a palette index the palette does not have
    notOneColour,       // a scaled sheet's block holds more than one colour
};

struct ImportResult {
    ImportFailure failure;
    uint32_t width;  // the picture's, once its header is read
    uint32_t height;
    uint32_t scale;  // width / 128 of a picture of a size that is taken
    // The first refused pattern pixel in reading order: pattern, its pixel
    // (x, y), and where it is in the picture as saved (the top left of its
    // block in a scaled sheet).
    uint32_t pattern;
    uint32_t x;
    uint32_t y;
    uint32_t pictureX;
    uint32_t pictureY;
    uint32_t value;
    uint32_t count;             // the refused pattern pixels of the same failure
    char reason[kReasonBytes];  // why the picture is refused, one line without a line break
    // Those count pixels themselves, one bit each in the unscaled sheet:
    // pattern pixel (px, py) is bit 0x80 >> px % 8 of refused[py][px / 8].
    uint8_t refused[kPictureSide][kPictureSide / 8];
};

// Decodes a PNG of 128x128 pixels, or of 128N x 128N whose N x N blocks are
// each one colour (N up to kMaxScale), every pixel one of the eight colours,
// into the three planes of a pattern file. Samples are reduced to 8 bits,
// grey is taken as R = G = B, and a fully transparent pixel is colour 0. An
// indexed picture's pixels show their palette entry (byColour), or are
// their index (byIndex). patterns is written only when the import
// succeeds. Nothing after the picture's rows is decoded.
ImportResult importPicture(std::span<const uint8_t> file, ImportRule rule,
                           std::span<uint8_t, kPatternFileBytes> patterns);
