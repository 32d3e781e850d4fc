#include "picture/pattern_picture.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include <png.h>

#include "core/palette.hpp"

// libpng reports an error by calling the error handler, which must not
// return: it long-jumps back to the setjmp of the function that called
// libpng. Those functions therefore hold no object with a destructor, and
// everything they change after setjmp lives in a state object of their
// caller.

namespace {

constexpr int32_t kColours = kPatternColours;

// The picture's pixel for column x of pattern p's row y.
constexpr uint32_t pictureX(int32_t p, int32_t x)
{
    return static_cast<uint32_t>(8 * (p % 16) + x);
}

constexpr uint32_t pictureY(int32_t p, int32_t y)
{
    return static_cast<uint32_t>(8 * (p / 16) + y);
}

// libpng may allocate no more than this for one chunk, or for what a
// compressed chunk (a profile, a text) inflates to. A 128x128 picture needs
// a few kilobytes; the rows are inflated in a stream, not as one chunk.
constexpr png_alloc_size_t kChunkBytesMax = png_alloc_size_t{1} << 20;

void keepReason(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<char*>(png_get_error_ptr(png));
    snprintf(reason, kReasonBytes, "%s", message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// --- export ---------------------------------------------------------------

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* out = nullptr;
    size_t length = 0;
    uint8_t indices[kPictureSide][kPictureSide] = {};  // one byte a pixel
    png_bytep rows[kPictureSide] = {};
};

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    if (length > kExportBytes - state->length) {
        png_error(png, "the picture does not fit its buffer");
    }
    memcpy(state->out + state->length, data, length);
    state->length += length;
}

void flushNothing(png_structp /*png*/) {}

// False when libpng failed; the reason is in its error pointer.
bool encode(WriteState& state)
{
    if (setjmp(png_jmpbuf(state.png)) != 0) {
        return false;
    }
    png_set_write_fn(state.png, &state, appendBytes, flushNothing);
    png_set_IHDR(state.png, state.info, kPictureSide, kPictureSide, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kColours];
    for (int32_t n = 0; n < kColours; ++n) {
        const uint32_t rgb = patternColourRgb(n);
        palette[n] = png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                               static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(state.png, state.info, palette, kColours);
    png_write_info(state.png, state.info);
    png_set_packing(state.png);  // rows hold one index a byte
    png_write_image(state.png, state.rows);
    png_write_end(state.png, nullptr);
    return true;
}

// --- import ---------------------------------------------------------------

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const uint8_t> file;
    size_t offset = 0;
    bool indexed = false;
    // Indexed: one index a byte. Otherwise R, G, B and alpha, 8 bits each.
    uint8_t pixels[kPictureSide][4 * kPictureSide] = {};
    png_bytep rows[kPictureSide] = {};
};

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > state->file.size() - state->offset) {
        png_error(png, "read beyond end of data");
    }
    memcpy(data, state->file.data() + state->offset, length);
    state->offset += length;
}

// Asks libpng for 8-bit samples: an index a byte, or RGBA.
void requestSamples(png_structp png, png_infop info, int colourType)
{
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        return;
    }
    png_set_scale_16(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
}

// Reads the header and, when the picture is 128x128, every row. False when
// libpng refused the file; the reason is in its error pointer.
bool decode(ReadState& state, ImportResult& result)
{
    if (setjmp(png_jmpbuf(state.png)) != 0) {
        return false;
    }
    png_set_read_fn(state.png, &state, readBytes);
    png_set_chunk_malloc_max(state.png, kChunkBytesMax);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer mutates chunks faster than it could mend their checksums.
    png_set_crc_action(state.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(state.png, state.info);
    result.width = png_get_image_width(state.png, state.info);
    result.height = png_get_image_height(state.png, state.info);
    if (result.width != kPictureSide || result.height != kPictureSide) {
        result.failure = ImportFailure::wrongSize;
        return true;
    }
    const int colourType = png_get_color_type(state.png, state.info);
    state.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    requestSamples(state.png, state.info, colourType);
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    const size_t rowBytes = state.indexed ? kPictureSide : 4 * kPictureSide;
    if (png_get_rowbytes(state.png, state.info) != rowBytes) {
        png_error(state.png, "unexpected row size after the transformations");
    }
    png_read_image(state.png, state.rows);
    png_read_end(state.png, nullptr);
    return true;
}

// The colour of the pixel at (x, y), or false with the failure and value in
// result.
bool pixelColour(const ReadState& state, uint32_t x, uint32_t y, int32_t& colour,
                 ImportResult& result)
{
    const uint8_t* row = state.pixels[y];
    if (state.indexed) {
        colour = row[x];
        if (colour >= kColours) {
            result.failure = ImportFailure::paletteIndex;
            result.value = row[x];
            return false;
        }
        return true;
    }
    const uint8_t* rgba = row + size_t{4} * x;
    if (rgba[3] == 0) {
        colour = 0;
        return true;
    }
    if (rgba[3] != 0xFF) {
        result.failure = ImportFailure::partlyTransparent;
        return false;
    }
    const uint32_t rgb = uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
    for (colour = 0; colour < kColours; ++colour) {
        if (patternColourRgb(colour) == rgb) {
            return true;
        }
    }
    result.value = rgb;
    result.failure = ImportFailure::notPatternColour;
    return false;
}

// Turns the decoded pixels into planes; false at the first pixel that is no
// pattern colour, in reading order.
bool collectPlanes(const ReadState& state, std::span<uint8_t, kPatternFileBytes> planes,
                   ImportResult& result)
{
    std::fill(planes.begin(), planes.end(), uint8_t{0});
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            int32_t colour = 0;
            if (!pixelColour(state, x, y, colour, result)) {
                result.x = x;
                result.y = y;
                return false;
            }
            const uint32_t row = 8 * (16 * (y / 8) + x / 8) + y % 8;
            const auto bit = static_cast<uint8_t>(0x80U >> (x % 8));
            for (int32_t plane = 0; plane < 3; ++plane) {
                if ((colour >> plane & 1) != 0) {
                    planes[static_cast<size_t>(plane * kPlaneBytes) + row] |= bit;
                }
            }
        }
    }
    return true;
}

// The reason for a refused picture, into result.reason; libpng's own text
// is there already.
void explain(ImportResult& result)
{
    char* reason = result.reason;
    const auto x = static_cast<unsigned>(result.x);
    const auto y = static_cast<unsigned>(result.y);
    switch (result.failure) {
    case ImportFailure::tooLarge:
        snprintf(reason, kReasonBytes, "larger than 4 MiB, not a 128x128 pattern picture");
        break;
    case ImportFailure::wrongSize:
        snprintf(reason, kReasonBytes, "the picture is %ux%u pixels, not 128x128",
                 static_cast<unsigned>(result.width), static_cast<unsigned>(result.height));
        break;
    case ImportFailure::notPatternColour:
        snprintf(reason, kReasonBytes, "pixel (%u, %u) is #%06X, not one of the 8 pattern colours",
                 x, y, static_cast<unsigned>(result.value));
        break;
    case ImportFailure::paletteIndex:
        snprintf(reason, kReasonBytes, "pixel (%u, %u) is palette index %u, not 0..7", x, y,
                 static_cast<unsigned>(result.value));
        break;
    case ImportFailure::partlyTransparent:
        snprintf(reason, kReasonBytes, "pixel (%u, %u) is partly transparent", x, y);
        break;
    case ImportFailure::notDecoded:
    case ImportFailure::none:
        break;
    }
}

ImportResult decodePicture(std::span<const uint8_t> file,
                           std::span<uint8_t, kPatternFileBytes> patterns);

}  // namespace

size_t exportPicture(PatternFileBytes patterns, ExportBuffer out, char (&reason)[kReasonBytes])
{
    // The colours come from the same loading a conversion does.
    const auto bank = std::make_unique<PatternBank>();
    resetBank(*bank);
    loadPatterns(*bank, patterns);
    const auto state = std::make_unique<WriteState>();
    for (int32_t p = 0; p < kFilePatterns; ++p) {
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                state->indices[pictureY(p, y)][pictureX(p, x)] =
                    static_cast<uint8_t>(bank->cells[p][y][x] - 8);
            }
        }
    }
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        state->rows[y] = state->indices[y];
    }
    state->out = out.data();
    reason[0] = '\0';
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, keepReason, dropWarning);
    if (state->png == nullptr) {
        snprintf(reason, kReasonBytes, "libpng could not start");
        return 0;
    }
    state->info = png_create_info_struct(state->png);
    const bool encoded = state->info != nullptr && encode(*state);
    png_destroy_write_struct(&state->png, &state->info);
    if (!encoded && reason[0] == '\0') {
        snprintf(reason, kReasonBytes, "libpng could not start");
    }
    return encoded ? state->length : 0;
}

ImportResult importPicture(std::span<const uint8_t> file,
                           std::span<uint8_t, kPatternFileBytes> patterns)
{
    ImportResult result = decodePicture(file, patterns);
    explain(result);
    return result;
}

namespace {

ImportResult decodePicture(std::span<const uint8_t> file,
                           std::span<uint8_t, kPatternFileBytes> patterns)
{
    ImportResult result{};
    if (file.size() > kMaxPictureFileBytes) {
        result.failure = ImportFailure::tooLarge;
        return result;
    }
    const auto state = std::make_unique<ReadState>();
    state->file = file;
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        state->rows[y] = state->pixels[y];
    }
    state->png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, result.reason, keepReason, dropWarning);
    if (state->png != nullptr) {
        state->info = png_create_info_struct(state->png);
    }
    const bool decoded = state->info != nullptr && decode(*state, result);
    if (!decoded && state->info != nullptr) {
        // libpng keeps the header's size as soon as it has read it, even
        // when it refuses the header (a width of 0, one beyond its limit)
        // or a chunk after it: a picture of another size is told so.
        result.width = png_get_image_width(state->png, state->info);
        result.height = png_get_image_height(state->png, state->info);
    }
    png_destroy_read_struct(&state->png, &state->info, nullptr);
    const bool sized = result.width != 0 || result.height != 0;
    if (!decoded && sized && (result.width != kPictureSide || result.height != kPictureSide)) {
        result.failure = ImportFailure::wrongSize;
        return result;
    }
    if (!decoded) {
        result.failure = ImportFailure::notDecoded;
        if (result.reason[0] == '\0') {
            snprintf(result.reason, kReasonBytes, "libpng could not start");
        }
        return result;
    }
    if (result.failure != ImportFailure::none) {
        return result;
    }
    uint8_t planes[kPatternFileBytes];
    if (collectPlanes(*state, planes, result)) {
        std::copy(std::begin(planes), std::end(planes), patterns.begin());
    }
    return result;
}

}  // namespace
