/*
 * Offers the conversions to a web page as plain C functions over one fixed block of memory. The
 * caller asks for a buffer's address, writes its bytes there, calls a function that works on them,
 * and reads the result through another address. Patterns, output, reason and the last import's
 * details stay in storage between calls, so a result holds until a later call writes the same
 * part. Conversions and PNG exports share the output buffer. glypharo_read_output turns converted
 * output back into pixels, which the glypharo_picture functions then hand out.
 */
#include "web/web_module.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "core/conversion.hpp"
#include "core/operands.hpp"
#include "core/palette.hpp"
#include "core/writers/bmp_writer.hpp"
#include "picture/pattern_picture.hpp"

namespace {

// An operand's text up to this many bytes, its NUL included, is held in
// the storage below; a longer one in a buffer taken to its size.
constexpr uint32_t kTextBytes = 64 * 1024;
// The output buffer serves both glypharo_convert and glypharo_export_png, so it takes the larger
// of their two sizes.
constexpr size_t kOutputBytes = std::max(kMaxOutputBytes, kExportBytes);

// An output read back: the largest picture of the sheet is a BMP of 2x2
// pixels a cell.
constexpr int32_t kPictureColumns = 2 * kSheetColumns;
constexpr int32_t kPictureRows = 2 * kSheetRows;

// An output read back as pixels.
struct OutputPicture {
    // Rows are packed at the current width, not at kPictureColumns: pixel (x, y) is values[y *
    // width + x].
    uint8_t values[kPictureColumns * kPictureRows];
    int32_t width;
    // 0xRRGGBB per entry. Only readBmp fills it, so after a planar read it still holds what an
    // earlier BMP left.
    uint32_t palette[16];
};

// Everything a call works on, of fixed size, in one place.
struct ModuleStorage {
    uint8_t patterns[kPatternFileBytes];
    // The extra byte lets a file over the limit be told from one exactly at it.
    uint8_t file[kMaxPictureFileBytes + 1];
    char text[kTextBytes];
    PatternBank bank;
    TileSheet sheet;
    uint8_t output[kOutputBytes];
    char reason[kReasonBytes];
    ImportResult import;
    OutputPicture picture;
};

ModuleStorage storage;

// Each ImportFailure's name for the page and the package, in its order.
constexpr const char* kFailureNames[] = {
    "none",         "tooLarge",         "notDecoded",
    "wrongSize",    "notPatternColour", "partlyTransparent",
    "paletteIndex", "missingEntry",     "notOneColour",
};
// Stops the build when the enum's end and this table get out of step, as glypharo_failure_name
// indexes the table by the enum's value.
static_assert(std::size(kFailureNames) == static_cast<size_t>(ImportFailure::notOneColour) + 1,
              "a name for every failure");

// The text being read: the storage's, or one taken from the heap for a
// longer text and given back when the next text is handed in.
char* text = storage.text;
// Without the NUL. The buffer has room for one byte more, which glypharo_parse_decimal fills.
uint32_t textLength = 0;

// Returns to the built-in buffer and frees only a heap one; calling it twice in a row does no
// harm.
void releaseText()
{
    if (text != storage.text) {
        std::free(text);
    }
    text = storage.text;
    textLength = 0;
}

std::span<uint8_t, kPatternFileBytes> patternFile()
{
    return std::span<uint8_t, kPatternFileBytes>(storage.patterns);
}

uint32_t le32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// Planar bytes of the layout as pens, every character below the last:
// per tile 8 rows, per row the byte of pen bit 1 and, with two planes, the
// byte of pen bit 0; column 0 is bit 7. The rows that fit the picture.
int32_t readPlanar(const SheetLayout& layout, const uint8_t* bytes, size_t length)
{
    OutputPicture& picture = storage.picture;
    const int32_t planes = planesOf(layout);
    const int32_t tiles = layout.tilesAcross * layout.tilesDown;
    const size_t characterBytes =
        size_t{8} * static_cast<size_t>(tiles) * static_cast<size_t>(planes);
    const int32_t width = 8 * layout.tilesAcross;
    const int32_t characterRows = 8 * layout.tilesDown;
    // Whole characters only: a rest shorter than characterBytes is dropped, and characters beyond
    // the height of the picture are left out. With 2 x 2 tiles and two planes a character takes 8
    // * 4 * 2 = 64 bytes, so 200 bytes give 3 characters.
    const size_t characters =
        std::min(length / characterBytes, static_cast<size_t>(kPictureRows / characterRows));
    picture.width = width;
    size_t at = 0;
    for (size_t c = 0; c < characters; ++c) {
        for (int32_t t = 0; t < tiles; ++t) {
            // Tiles run left to right, then down: with two across, tile 3 starts at column 3 % 2 *
            // 8 = 8 and 3 / 2 * 8 = 8 rows below the character's top.
            const int32_t left = t % layout.tilesAcross * 8;
            const size_t top = c * static_cast<size_t>(characterRows) +
                               static_cast<size_t>(t / layout.tilesAcross * 8);
            for (size_t y = 0; y < 8; ++y) {
                const uint8_t high = bytes[at++];
                // With a single plane no second byte is consumed and low stays 0, so the pens are
                // 0 and 2.
                const uint8_t low = planes == 2 ? bytes[at++] : 0;
                uint8_t* row = picture.values + (top + y) * static_cast<size_t>(width) + left;
                for (int32_t x = 0; x < 8; ++x) {
                    const auto bit = static_cast<uint8_t>(0x80U >> x);
                    row[x] = static_cast<uint8_t>(((high & bit) != 0 ? 2 : 0) |
                                                  ((low & bit) != 0 ? 1 : 0));
                }
            }
        }
    }
    return static_cast<int32_t>(characters) * characterRows;
}

// An uncompressed 4-bit BMP, read by its own header: its palette, and its
// index per pixel, top row first. 0 rows when the bytes are no such
// picture, or one larger than the sheet's.
int32_t readBmp(const uint8_t* bytes, size_t length)
{
    OutputPicture& picture = storage.picture;
    if (length < static_cast<size_t>(kBmpHeaderBytes) || bytes[0] != 'B' || bytes[1] != 'M') {
        return 0;
    }
    const uint32_t dataAt = le32(bytes + 10);
    const uint32_t headerBytes = le32(bytes + 14);
    // A stored value above the signed range turns negative here, and the check below refuses such
    // a width.
    const auto width = static_cast<int32_t>(le32(bytes + 18));
    const auto height = static_cast<int32_t>(le32(bytes + 22));
    const uint32_t depth = uint32_t{bytes[28]} | uint32_t{bytes[29]} << 8;
    // The height is bounded on both sides before it is negated, so -height cannot overflow and the
    // rows fit values. The palette check subtracts from length rather than adding to headerBytes,
    // because a sum with a number from the file could wrap round.
    if (depth != 4 || le32(bytes + 30) != 0 || width <= 0 || width > kPictureColumns ||
        height == 0 || height < -kPictureRows || height > kPictureRows ||
        headerBytes > length - size_t{14 + 16 * 4}) {
        return 0;
    }
    const int32_t rows = height < 0 ? -height : height;
    // BMP rows are padded to 4 bytes: 10 pixels are 40 bits, (40 + 31) / 32 * 4 = 8 bytes.
    const size_t stride = (static_cast<size_t>(width) * 4 + 31) / 32 * 4;
    // dataAt is compared first, which keeps length - dataAt from wrapping below zero.
    if (dataAt > length || stride * static_cast<size_t>(rows) > length - dataAt) {
        return 0;
    }
    const uint8_t* entries = bytes + 14 + headerBytes;
    for (int32_t e = 0; e < 16; ++e) {
        const uint8_t* entry = entries + static_cast<ptrdiff_t>(4) * e;
        // Entries are stored blue, green, red, and a fourth byte that is skipped: 10 20 30 00 in
        // hex becomes 0x302010.
        picture.palette[e] = uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
    }
    picture.width = width;
    for (int32_t r = 0; r < rows; ++r) {
        // A positive height means the bottom row is stored first, a negative one the top row.
        const int32_t stored = height > 0 ? rows - 1 - r : r;
        const uint8_t* line = bytes + dataAt + stride * static_cast<size_t>(stored);
        uint8_t* row = picture.values + static_cast<size_t>(r) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t byte = line[x / 2];
            // The high half of a byte is the left pixel: 0x3A gives 3, then 10.
            row[x] = static_cast<uint8_t>(x % 2 != 0 ? byte & 0x0F : byte >> 4);
        }
    }
    return rows;
}

}  // namespace

extern "C" {

uint8_t* glypharo_patterns()
{
    return storage.patterns;
}

void glypharo_pad_patterns(uint32_t length)
{
    padPatternFile(patternFile(), length);
}

uint8_t* glypharo_file()
{
    return storage.file;
}

uint32_t glypharo_file_capacity()
{
    return static_cast<uint32_t>(sizeof storage.file);
}

// Makes room for a text of length bytes and returns where to write it. The previous text's address
// must not be used after this call, as its buffer may have been freed. On nullptr the current text
// is an empty one in the built-in buffer, so a later parse still has valid memory.
char* glypharo_text(uint32_t length)
{
    releaseText();
    // Strictly less, because the NUL needs a place too.
    if (length < kTextBytes) {
        textLength = length;
        return storage.text;
    }
    // Where size_t has 32 bits, length + 1 would wrap to 0 and the buffer would be far too small.
    if (length == UINT32_MAX) {
        return nullptr;
    }
    auto* taken = static_cast<char*>(std::malloc(size_t{length} + 1));
    if (taken == nullptr) {
        return nullptr;
    }
    text = taken;
    textLength = length;
    return text;
}

int32_t glypharo_parse_decimal()
{
    // The caller writes only the characters; the terminator is put in here, at the length given to
    // glypharo_text.
    text[textLength] = '\0';
    return parseDecimal(text);
}

int32_t glypharo_tiles_across(int32_t size)
{
    return layoutForSize(size).tilesAcross;
}

int32_t glypharo_tiles_down(int32_t size)
{
    return layoutForSize(size).tilesDown;
}

int32_t glypharo_planes(int32_t size)
{
    return planesOf(layoutForSize(size));
}

const char* glypharo_limit_message(int32_t size, int32_t patnum, int32_t offset)
{
    return limitMessage(checkLimits(layoutForSize(size), patnum, offset));
}

int32_t glypharo_largest_patnum(int32_t size, int32_t offset)
{
    return largestPatnum(layoutForSize(size), offset);
}

uint8_t* glypharo_output()
{
    return storage.output;
}

uint32_t glypharo_output_capacity()
{
    return static_cast<uint32_t>(sizeof storage.output);
}

// Converts the patterns in storage and returns the bytes written to the output buffer, or -1 when
// the limits refuse the numbers; the check comes before any work, so a refusal leaves an earlier
// output in place.
int32_t glypharo_convert(int32_t size, int32_t patnum, int32_t offset, int32_t bmp)
{
    const Conversion conversion = conversionFor(size, patnum, offset, bmp != 0);
    if (checkLimits(conversion.layout, patnum, offset) != LimitFailure::none) {
        return -1;
    }
    const size_t length =
        convertPatterns(conversion, storage.bank, storage.sheet, PatternFileBytes(storage.patterns),
                        OutputBuffer(storage.output, kMaxOutputBytes));
    return static_cast<int32_t>(length);
}

// Reloads the bank from the pattern file on each call, so edits made since the last one show.
// Non-zero pens asks for the reduced pens, 0 for the colours. The result lies in the bank that
// glypharo_convert also works in, so it should be read before the next conversion.
const uint8_t* glypharo_cells(int32_t pens)
{
    resetBank(storage.bank);
    loadPatterns(storage.bank, PatternFileBytes(storage.patterns));
    if (pens != 0) {
        reduceColours(storage.bank);
        return &storage.bank.cells[0][0][0];
    }
    for (auto& pattern : storage.bank.cells) {
        for (auto& row : pattern) {
            for (Cell& cell : row) {
                // Loaded cells are 8 above the colour number: 15 stands for colour 7.
                cell = static_cast<Cell>(cell - 8);
            }
        }
    }
    return &storage.bank.cells[0][0][0];
}

// Changes one pixel in the pattern file itself; numbers out of range are ignored without a report.
void glypharo_set_pixel(int32_t pattern, int32_t x, int32_t y, int32_t colour)
{
    if (pattern < 0 || pattern >= kFilePatterns || x < 0 || x >= 8 || y < 0 || y >= 8 ||
        colour < 0 || colour >= kPatternColours) {
        return;
    }
    setPatternColour(patternFile(), pattern, x, y, colour);
}

uint32_t glypharo_palette(int32_t index)
{
    return index >= 0 && index < 16 ? static_cast<uint32_t>(BmpPalette[index]) : 0;
}

// Returns the PNG's length in the output buffer, 0 when the export fails and -1 when the scale is
// refused; glypharo_reason has the text for both failures.
int32_t glypharo_export_png(int32_t scale)
{
    if (scale < 1 || scale > static_cast<int32_t>(kMaxScale)) {
        // Cut to leave room for the NUL, whatever the length of the refusal.
        const size_t length = std::min(strlen(kScaleRefusal), sizeof storage.reason - 1);
        memcpy(storage.reason, kScaleRefusal, length);
        storage.reason[length] = '\0';
        return -1;
    }
    const size_t length =
        exportPicture(PatternFileBytes(storage.patterns), static_cast<uint32_t>(scale),
                      ExportBuffer(storage.output, kExportBytes), storage.reason);
    return static_cast<int32_t>(length);
}

int32_t glypharo_import_png(uint32_t length, int32_t by_index)
{
    // A length beyond the buffer is clamped to its full size, which is still one byte over the
    // limit, so the file is not mistaken for one that fits.
    const std::span<const uint8_t> file(storage.file,
                                        std::min<size_t>(length, sizeof storage.file));
    storage.import = importPicture(file, by_index != 0 ? ImportRule::byIndex : ImportRule::byColour,
                                   patternFile());
    // Copied so that glypharo_reason answers for an import as for an export; it tells of whichever
    // ran last.
    std::copy(std::begin(storage.import.reason), std::end(storage.import.reason), storage.reason);
    return static_cast<int32_t>(storage.import.failure);
}

// Takes the number that glypharo_import_png returned.
const char* glypharo_failure_name(int32_t failure)
{
    return failure >= 0 && failure < static_cast<int32_t>(std::size(kFailureNames))
               ? kFailureNames[failure]
               : "unknown";
}

const char* glypharo_reason()
{
    return storage.reason;
}

// The position in this list is what callers pass: 0 is the width, 2 the scale, 9 the count. A new
// field belongs at the end, with the bound raised, or existing callers would read the wrong one.
uint32_t glypharo_import_detail(int32_t field)
{
    const ImportResult& r = storage.import;
    const uint32_t fields[] = {r.width, r.height,   r.scale,    r.pattern, r.x,
                               r.y,     r.pictureX, r.pictureY, r.value,   r.count};
    return field >= 0 && field < 10 ? fields[field] : 0;
}

const uint8_t* glypharo_import_refused()
{
    return &storage.import.refused[0][0];
}

// Lets the caller ask for the sizes instead of repeating them. As with the import details, the
// order is part of the interface; an unknown field gives 0.
uint32_t glypharo_format_size(int32_t field)
{
    const uint32_t sizes[] = {static_cast<uint32_t>(kPatternFileBytes),
                              static_cast<uint32_t>(kPlaneBytes),
                              static_cast<uint32_t>(kFilePatterns),
                              static_cast<uint32_t>(kBankPatterns),
                              static_cast<uint32_t>(kPatternColours),
                              static_cast<uint32_t>(kBmpHeaderBytes),
                              kPictureSide,
                              static_cast<uint32_t>(kMaxPictureFileBytes),
                              static_cast<uint32_t>(kMaxOutputBytes)};
    return field >= 0 && field < static_cast<int32_t>(std::size(sizes)) ? sizes[field] : 0;
}

int32_t glypharo_colour_at(int32_t pattern, int32_t x, int32_t y)
{
    if (pattern < 0 || pattern >= kFilePatterns || x < 0 || x >= 8 || y < 0 || y >= 8) {
        return -1;
    }
    return patternColourAt(PatternFileBytes(storage.patterns), pattern, x, y);
}

const char* glypharo_colour_name(int32_t colour)
{
    return colour >= 0 && colour < kPatternColours ? PatternColourNames[colour] : nullptr;
}

const uint8_t* glypharo_png_signature()
{
    return kPngSignature;
}

// Reads back the first length bytes of the output as pixels and returns the number of rows, 0 when
// there is no picture. size and bmp should be those of the conversion, since planar bytes carry no
// header to tell their layout; for a BMP size is not used.
int32_t glypharo_read_output(int32_t size, int32_t bmp, uint32_t length)
{
    const size_t bytes = std::min<size_t>(length, sizeof storage.output);
    storage.picture.width = 0;
    const int32_t rows = bmp != 0 ? readBmp(storage.output, bytes)
                                  : readPlanar(layoutForSize(size), storage.output, bytes);
    // readPlanar sets the width before it knows whether even one character is there, so an empty
    // result clears it again.
    if (rows == 0) {
        storage.picture.width = 0;
    }
    return rows;
}

const uint8_t* glypharo_picture_values()
{
    return storage.picture.values;
}

int32_t glypharo_picture_width()
{
    return storage.picture.width;
}

uint32_t glypharo_picture_palette(int32_t index)
{
    return index >= 0 && index < 16 ? storage.picture.palette[index] : 0;
}
}
