#include "web/web_module.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "core/conversion.hpp"
#include "core/operands.hpp"
#include "core/palette.hpp"
#include "picture/pattern_picture.hpp"

namespace {

// An operand's text up to this many bytes, its NUL included, is held in
// the storage below; a longer one in a buffer taken to its size.
constexpr uint32_t kTextBytes = 64 * 1024;
constexpr size_t kOutputBytes = std::max(kMaxOutputBytes, kExportBytes);

// Everything a call works on, of fixed size, in one place.
struct ModuleStorage {
    uint8_t patterns[kPatternFileBytes];
    uint8_t file[kMaxPictureFileBytes + 1];
    char text[kTextBytes];
    PatternBank bank;
    TileSheet sheet;
    uint8_t output[kOutputBytes];
    char reason[kReasonBytes];
    ImportResult import;
};

ModuleStorage storage;

// Each ImportFailure's name for the page and the package, in its order.
constexpr const char* kFailureNames[] = {
    "none",         "tooLarge",         "notDecoded",
    "wrongSize",    "notPatternColour", "partlyTransparent",
    "paletteIndex", "missingEntry",     "notOneColour",
};
static_assert(std::size(kFailureNames) == static_cast<size_t>(ImportFailure::notOneColour) + 1,
              "a name for every failure");

// The text being read: the storage's, or one taken from the heap for a
// longer text and given back when the next text is handed in.
char* text = storage.text;
uint32_t textLength = 0;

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

char* glypharo_text(uint32_t length)
{
    releaseText();
    if (length < kTextBytes) {
        textLength = length;
        return storage.text;
    }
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

const uint8_t* glypharo_output()
{
    return storage.output;
}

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
                cell = static_cast<Cell>(cell - 8);
            }
        }
    }
    return &storage.bank.cells[0][0][0];
}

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

int32_t glypharo_export_png(int32_t scale)
{
    if (scale < 1 || scale > static_cast<int32_t>(kMaxScale)) {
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
    const std::span<const uint8_t> file(storage.file,
                                        std::min<size_t>(length, sizeof storage.file));
    storage.import = importPicture(file, by_index != 0 ? ImportRule::byIndex : ImportRule::byColour,
                                   patternFile());
    std::copy(std::begin(storage.import.reason), std::end(storage.import.reason), storage.reason);
    return static_cast<int32_t>(storage.import.failure);
}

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
}
