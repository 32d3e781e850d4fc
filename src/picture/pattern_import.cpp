#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/palette.hpp"
#include "picture/pattern_picture.hpp"
#include "picture/pattern_picture_forms.hpp"
#include "picture/png_codec.hpp"

namespace {

constexpr int32_t kColours = kPatternColours;

// libpng may allocate no more than this for one chunk. The import keeps no
// chunk but the palette and its transparency (a few hundred bytes); the
// rows are inflated in a stream, not as one chunk.
constexpr png_alloc_size_t kChunkBytesMax = png_alloc_size_t{1} << 20;

// The pattern of the unscaled picture's pixel (x, y), and that pixel's
// place in the pattern.
constexpr uint32_t patternAt(uint32_t x, uint32_t y)
{
    return 16 * (y / 8) + x / 8;
}

// --- import ---------------------------------------------------------------

// What a pixel's value (an RGBA word, or a palette index) gives: a colour
// 0..7, or the failure and the value it names.
struct Reading {
    ImportFailure failure;
    uint32_t colour;
    uint32_t value;
};

struct ReadState {
    png_structp png;
    png_infop info;
    ImportRule rule;
    ImportResult* result;
    uint32_t side;
    bool indexed;
    bool interlaced;
    bool complete;  // every row is decoded
    bool packable;  // the export's form may be read packed
    bool packed;    // rows of 4-bit indices, two pixels a byte, as the file has them
    // Indexed: one index a byte. Otherwise R, G, B and alpha, 8 bits each.
    uint8_t pixels[size_t{4} * kMaxPictureSide * kMaxPictureSide];
    png_bytep rows[kMaxPictureSide];
    // Indexed: what each palette index gives.
    Reading entries[256];
};

ReadState readState;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The size in the header of a file that starts as a PNG does (the
// signature, then IHDR), so that a picture of another size is told so
// whatever libpng thinks of its header. False for any other file.
bool headerSize(std::span<const uint8_t> file, uint32_t& width, uint32_t& height)
{
    static const uint8_t kHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (file.size() < 24 || memcmp(file.data(), kPngSignature, sizeof kPngSignature) != 0 ||
        memcmp(file.data() + 8, kHeaderChunk, sizeof kHeaderChunk) != 0) {
        return false;
    }
    width = bigEndian32(file.data() + 16);
    height = bigEndian32(file.data() + 20);
    return true;
}

// 128x128, or that times 2..8 both ways.
bool takenSize(uint32_t width, uint32_t height)
{
    return width == height && width % kPictureSide == 0 && width / kPictureSide >= 1 &&
           width / kPictureSide <= kMaxScale;
}

// What a pixel of these 8-bit samples shows.
Reading readRgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    if (alpha == 0) {
        return Reading{ImportFailure::none, 0, 0};
    }
    if (alpha != 0xFF) {
        return Reading{ImportFailure::partlyTransparent, 0, 0};
    }
    const uint32_t rgb = red << 16 | green << 8 | blue;
    for (int32_t colour = 0; colour < kColours; ++colour) {
        if (patternColourRgb(colour) == rgb) {
            return Reading{ImportFailure::none, static_cast<uint32_t>(colour), 0};
        }
    }
    return Reading{ImportFailure::notPatternColour, 0, rgb};
}

// What each palette index gives, from the palette and its transparency.
void readEntries(ReadState& state, ImportRule rule)
{
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(state.png, state.info, &palette, &entries) == 0) {
        entries = 0;
    }
    png_bytep alphas = nullptr;
    int transparent = 0;
    if (png_get_tRNS(state.png, state.info, &alphas, &transparent, nullptr) == 0) {
        transparent = 0;
    }
    for (uint32_t index = 0; index < 256; ++index) {
        Reading& reading = state.entries[index];
        if (rule == ImportRule::byIndex) {
            reading = index < kColours ? Reading{ImportFailure::none, index, 0}
                                       : Reading{ImportFailure::paletteIndex, 0, index};
        } else if (index >= static_cast<uint32_t>(entries)) {
            reading = Reading{ImportFailure::missingEntry, 0, index};
        } else {
            const png_color& entry = palette[index];
            const uint32_t alpha =
                index < static_cast<uint32_t>(transparent) ? alphas[index] : 0xFF;
            reading = readRgba(entry.red, entry.green, entry.blue, alpha);
        }
    }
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

// libpng has read the chunks before the image data: a picture of a size
// that is taken gets its rows asked for as 8-bit samples.
void headerRead(png_structp png, png_infop info)
{
    auto* state = static_cast<ReadState*>(png_get_progressive_ptr(png));
    ImportResult& result = *state->result;
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    if (!takenSize(result.width, result.height)) {
        result.failure = ImportFailure::wrongSize;
        png_error(png, "no picture of a size that is taken");
    }
    state->side = result.width;
    const int colourType = png_get_color_type(png, info);
    state->indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    state->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (state->indexed) {
        readEntries(*state, state->rule);
    }
    // The export's form, 128x128 indices of 4 bits in rows as they stand,
    // needs no unpacking.
    state->packed = state->packable && state->indexed && !state->interlaced &&
                    state->side == kPictureSide && png_get_bit_depth(png, info) == 4;
    if (!state->packed) {
        requestSamples(png, info, colourType);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = state->packed    ? state->side / 2
                            : state->indexed ? state->side
                                             : size_t{4} * state->side;
    if (png_get_rowbytes(png, info) != rowBytes) {
        png_error(png, "unexpected row size after the transformations");
    }
    for (uint32_t y = 0; y < state->side; ++y) {
        state->rows[y] = state->pixels + rowBytes * y;
    }
}

// A row of a pass is decoded: it joins the rows of the passes before.
void rowRead(png_structp png, png_bytep row, png_uint_32 number, int pass)
{
    auto* state = static_cast<ReadState*>(png_get_progressive_ptr(png));
    if (row == nullptr || number >= state->side) {
        return;
    }
    png_progressive_combine_row(png, state->rows[number], row);
    // The last row is in the last of the seven passes (the sheet's height
    // is even, and that pass holds the odd rows).
    if (number == state->side - 1 && (!state->interlaced || pass == 6)) {
        state->complete = true;
    }
}

// Hands libpng the file a chunk at a time: the critical chunks and the
// palette's transparency, and no chunk after the one that completes the
// rows. So no text, profile or other chunk the import does not use is given
// memory, whatever length it claims; nothing after the rows is inflated,
// however much image data follows; and the chunk that ends them still has
// its checksum checked. False when libpng refused the file; the reason is in its error
// pointer.
bool decode(ReadState& state, std::span<const uint8_t> file)
{
    if (setjmp(png_jmpbuf(state.png)) != 0) {
        return false;
    }
    png_set_progressive_read_fn(state.png, &state, headerRead, rowRead, nullptr);
    png_set_user_limits(state.png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(state.png, kChunkBytesMax);
    // Nor would any chunk but the header, the palette, its transparency and
    // the image data be kept, if one got there.
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer mutates chunks faster than it could mend their checksums.
    png_set_crc_action(state.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    // The signature, then each chunk whole (its length and type, its data
    // and its checksum) in one piece. libpng keeps a copy of a chunk other
    // than IDAT that reaches it in pieces, grown piece by piece: a chunk of
    // a few MiB would take several times its size, more than the
    // WebAssembly module's fixed memory has. Of a chunk other than IDAT
    // that the file cuts short only the length and type are handed:
    // libpng reads no more of such a chunk until all of it is there, so
    // the rest would only be copied.
    auto* bytes = const_cast<png_bytep>(file.data());
    size_t offset = 0;
    size_t end = file.size() < 8 ? file.size() : 8;
    size_t handed = end;
    bool fed = true;
    while (offset < file.size() && !state.complete) {
        if (fed && offset < handed) {
            png_process_data(state.png, state.info, bytes + offset, handed - offset);
        }
        offset = end;
        const size_t left = file.size() - offset;
        const size_t length = left >= 4 ? bigEndian32(file.data() + offset) : 0;
        const bool whole = left >= 12 && length <= left - 12;
        end = offset + (whole ? length + 12 : left);
        const bool cutShort =
            !whole && left >= 8 && memcmp(file.data() + offset + 4, "IDAT", 4) != 0;
        handed = cutShort ? offset + 8 : end;
        // An ancillary chunk (its type's first letter in lower case) other
        // than the palette's transparency never reaches libpng, which would
        // keep all of it in memory before skipping it.
        fed = left < 8 || (file[offset + 4] & 0x20) == 0 ||
              memcmp(file.data() + offset + 4, "tRNS", 4) == 0;
    }
    if (!state.complete) {
        png_error(state.png, "read beyond end of data");
    }
    return true;
}

// What the saved pixel (x, y) shows.
Reading pixelReading(const ReadState& state, uint32_t x, uint32_t y)
{
    const uint8_t* row = state.rows[y];
    if (state.indexed) {
        return state.entries[row[x]];
    }
    const uint8_t* rgba = row + size_t{4} * x;
    return readRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// What the block of pattern pixel (px, py) shows, one colour, or its
// refusal; at: the saved pixel that the refusal names.
Reading blockReading(const ReadState& state, uint32_t scale, uint32_t px, uint32_t py,
                     uint32_t& atX, uint32_t& atY)
{
    atX = px * scale;
    atY = py * scale;
    const Reading first = pixelReading(state, atX, atY);
    if (first.failure != ImportFailure::none || scale == 1) {
        return first;
    }
    for (uint32_t y = py * scale; y < (py + 1) * scale; ++y) {
        for (uint32_t x = px * scale; x < (px + 1) * scale; ++x) {
            const Reading reading = pixelReading(state, x, y);
            if (reading.failure != ImportFailure::none || reading.colour != first.colour) {
                atX = x;
                atY = y;
                return reading.failure != ImportFailure::none
                           ? reading
                           : Reading{ImportFailure::notOneColour, 0, 0};
            }
        }
    }
    return first;
}

// Turns the decoded pixels into planes; false when a pattern pixel is
// refused, with the first one in reading order and the count of those
// refused alike in result.
bool collectPlanes(const ReadState& state, uint32_t scale,
                   std::span<uint8_t, kPatternFileBytes> planes, ImportResult& result)
{
    memset(planes.data(), 0, planes.size());
    for (uint32_t py = 0; py < kPictureSide; ++py) {
        for (uint32_t px = 0; px < kPictureSide; ++px) {
            uint32_t atX = 0;
            uint32_t atY = 0;
            const Reading reading = blockReading(state, scale, px, py, atX, atY);
            if (reading.failure != ImportFailure::none) {
                if (result.failure == ImportFailure::none) {
                    result.failure = reading.failure;
                    result.value = reading.value;
                    result.pattern = patternAt(px, py);
                    result.x = px % 8;
                    result.y = py % 8;
                    result.pictureX = atX;
                    result.pictureY = atY;
                }
                if (reading.failure == result.failure) {
                    ++result.count;
                    result.refused[py][px / 8] |= static_cast<uint8_t>(0x80U >> (px % 8));
                }
                continue;
            }
            const uint32_t row = 8 * patternAt(px, py) + py % 8;
            const auto bit = static_cast<uint8_t>(0x80U >> (px % 8));
            for (uint32_t plane = 0; plane < 3; ++plane) {
                if ((reading.colour >> plane & 1) != 0) {
                    planes[plane * kPlaneBytes + row] |= bit;
                }
            }
        }
    }
    return result.failure == ImportFailure::none;
}

// The planes of a picture in the export's form, its rows of packed 4-bit
// indices read as they stand: the same as collectPlanes (which is the test
// reference of this) on the unpacked indices. A byte's two pixels give two
// bits of each plane: table[byte] holds them in its byte lanes, plane n in
// lane n, so the four bytes of a pattern row make its eight bits of each
// plane with three shifts. False, writing nothing, when a pixel's entry is
// refused: collectPlanes then tells which.
bool collectPackedPlanes(const ReadState& state, std::span<uint8_t, kPatternFileBytes> planes)
{
    uint32_t table[256];
    bool refused[256];
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const Reading& left = state.entries[byte >> 4];
        const Reading& right = state.entries[byte & 15];
        refused[byte] = left.failure != ImportFailure::none || right.failure != ImportFailure::none;
        uint32_t lanes = 0;
        for (uint32_t plane = 0; plane < 3; ++plane) {
            lanes |= ((left.colour >> plane & 1) << 1 | (right.colour >> plane & 1)) << (8 * plane);
        }
        table[byte] = lanes;
    }
    bool seen[256] = {};
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        const uint8_t* row = state.rows[y];
        for (uint32_t p = 0; p < 16; ++p) {
            const uint8_t* bytes = row + size_t{4} * p;
            seen[bytes[0]] = seen[bytes[1]] = seen[bytes[2]] = seen[bytes[3]] = true;
            const uint32_t lanes = table[bytes[0]] << 6 | table[bytes[1]] << 4 |
                                   table[bytes[2]] << 2 | table[bytes[3]];
            const size_t at = 8 * (16 * size_t{y / 8} + p) + y % 8;
            planes[at] = static_cast<uint8_t>(lanes);
            planes[kPlaneBytes + at] = static_cast<uint8_t>(lanes >> 8);
            planes[size_t{2} * kPlaneBytes + at] = static_cast<uint8_t>(lanes >> 16);
        }
    }
    for (uint32_t byte = 0; byte < 256; ++byte) {
        if (seen[byte] && refused[byte]) {
            return false;
        }
    }
    return true;
}

// The reason for a refused picture, into result.reason; libpng's own text
// is there already.
void explain(ImportResult& result)
{
    char* reason = result.reason;
    char pixel[80];
    snprintf(pixel, sizeof pixel, "pattern %u, pixel (%u, %u) at (%u, %u)",
             static_cast<unsigned>(result.pattern), static_cast<unsigned>(result.x),
             static_cast<unsigned>(result.y), static_cast<unsigned>(result.pictureX),
             static_cast<unsigned>(result.pictureY));
    const auto value = static_cast<unsigned>(result.value);
    const auto count = static_cast<unsigned>(result.count);
    const char* plural = count == 1 ? "" : "s";  // "(1 such pixel)", "(2 such pixels)"
    switch (result.failure) {
    case ImportFailure::tooLarge:
        snprintf(reason, kReasonBytes, "larger than 4 MiB, not a 128x128 pattern picture");
        break;
    case ImportFailure::wrongSize:
        snprintf(reason, kReasonBytes,
                 "the picture is %ux%u pixels, not 128x128 or a multiple up to 1024x1024",
                 static_cast<unsigned>(result.width), static_cast<unsigned>(result.height));
        break;
    case ImportFailure::notPatternColour:
        snprintf(reason, kReasonBytes,
                 "%s, is #%06X, not one of the 8 pattern colours (%u such pixel%s)", pixel, value,
                 count, plural);
        break;
    case ImportFailure::partlyTransparent:
        snprintf(reason, kReasonBytes, "%s, is partly transparent (%u such pixel%s)", pixel, count,
                 plural);
        break;
    case ImportFailure::paletteIndex:
        snprintf(reason, kReasonBytes, "%s, is palette index %u, not 0..7 (%u such pixel%s)", pixel,
                 value, count, plural);
        break;
    case ImportFailure::missingEntry:
        snprintf(reason, kReasonBytes,
                 "%s, is palette index %u, which the palette does not have (%u such pixel%s)",
                 pixel, value, count, plural);
        break;
    case ImportFailure::notOneColour:
        snprintf(reason, kReasonBytes,
                 "%s, is not one colour in its %u\u00d7%u block (%u such block%s)", pixel,
                 static_cast<unsigned>(result.scale), static_cast<unsigned>(result.scale), count,
                 plural);
        break;
    case ImportFailure::notDecoded:
    case ImportFailure::none:
        break;
    }
}

// The import: the export's form takes its fast path unless packable is
// false, and every other picture, or one of that form with a refused pixel,
// the general one.
ImportResult decodePicture(std::span<const uint8_t> file, ImportRule rule,
                           std::span<uint8_t, kPatternFileBytes> patterns, bool packable)
{
    ImportResult result{};
    if (file.size() > kMaxPictureFileBytes) {
        result.failure = ImportFailure::tooLarge;
        return result;
    }
    if (headerSize(file, result.width, result.height) && !takenSize(result.width, result.height)) {
        result.failure = ImportFailure::wrongSize;
        return result;
    }
    ReadState& state = readState;
    state.rule = rule;
    state.result = &result;
    state.complete = false;
    state.packable = packable;
    state.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, result.reason, keepReason, dropWarning);
    state.info = state.png != nullptr ? png_create_info_struct(state.png) : nullptr;
    const bool decoded = state.info != nullptr && decode(state, file);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    if (result.failure == ImportFailure::wrongSize) {
        return result;
    }
    if (!decoded) {
        result.failure = ImportFailure::notDecoded;
        if (result.reason[0] == '\0') {
            snprintf(result.reason, kReasonBytes, "libpng could not start");
        }
        return result;
    }
    result.scale = state.side / kPictureSide;
    static uint8_t planes[kPatternFileBytes];
    if (state.packed) {
        if (!collectPackedPlanes(state, planes)) {
            return decodePicture(file, rule, patterns, false);
        }
        memcpy(patterns.data(), planes, sizeof planes);
        return result;
    }
    if (collectPlanes(state, result.scale, planes, result)) {
        memcpy(patterns.data(), planes, sizeof planes);
    }
    return result;
}

}  // namespace

ImportResult importPicture(std::span<const uint8_t> file, ImportRule rule,
                           std::span<uint8_t, kPatternFileBytes> patterns)
{
    ImportResult result = decodePicture(file, rule, patterns, true);
    explain(result);
    return result;
}

ImportResult importPictureUnpacked(std::span<const uint8_t> file, ImportRule rule,
                                   std::span<uint8_t, kPatternFileBytes> patterns)
{
    ImportResult result = decodePicture(file, rule, patterns, false);
    explain(result);
    return result;
}
