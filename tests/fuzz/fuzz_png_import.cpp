// libFuzzer target: the PNG import on arbitrary bytes, read by libpng from
// memory.
//
// Traps when a property of every import, by colour and by index, fails: a
// refused file leaves the pattern bytes untouched and says why in terms
// that hold (a size that is not taken, a pixel inside the picture, an index
// of 8 or more, or one the palette lacks, a colour none of the eight, a
// block of two colours in a scaled sheet, a reason for libpng's refusal);
// an accepted one exports, at its scale, to a picture that imports to the
// same bytes again. What the import makes of a picture by colour is held
// to an independent decoding of the same picture, pixel by pixel.
#include <cstdint>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "core/palette.hpp"
#include "picture/pattern_picture.hpp"

namespace {

uint8_t patterns[kPatternFileBytes];
uint8_t again[kPatternFileBytes];
uint8_t png[kExportBytes];

void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

bool isPatternColour(uint32_t rgb)
{
    for (int32_t n = 0; n < 8; ++n) {
        const uint32_t red = (n & 2) != 0 ? 0xFF0000U : 0U;
        const uint32_t green = (n & 4) != 0 ? 0x00FF00U : 0U;
        const uint32_t blue = (n & 1) != 0 ? 0x0000FFU : 0U;
        if (rgb == (red | green | blue)) {
            return true;
        }
    }
    return false;
}

// The picture decoded another way: libpng's simplified reader, on a copy of
// the file that holds only the chunks the import reads (so that a chunk of
// any claimed length costs it nothing either), as 8-bit RGBA rows. Each
// chunk's checksum is mended in the copy: this build's import uses a chunk
// whatever its checksum says, while the simplified reader drops an
// ancillary chunk with a bad one, so a tRNS the import applies would be
// missing from the picture it is compared with.
uint8_t kept[kMaxPictureFileBytes + 1];
uint8_t rgba[size_t{4} * kMaxPictureSide * kMaxPictureSide];
uint32_t rgbaSide = 0;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool decodeIndependently(std::span<const uint8_t> file)
{
    // 16-bit samples it would take as linear light; the import scales them.
    if (file.size() < 33 || file[24] > 8) {
        return false;
    }
    size_t length = 8;
    memcpy(kept, file.data(), 8);
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t size = bigEndian32(file.data() + at);
        if (size > file.size() - at - 12) {
            break;
        }
        const uint8_t* type = file.data() + at + 4;
        if ((type[0] & 0x20) == 0 || memcmp(type, "tRNS", 4) == 0) {
            memcpy(kept + length, file.data() + at, size + 12);
            const uint32_t checksum =
                static_cast<uint32_t>(crc32(0, kept + length + 4, static_cast<uInt>(size + 4)));
            for (size_t n = 0; n < 4; ++n) {
                kept[length + size + 8 + n] = static_cast<uint8_t>(checksum >> (24 - 8 * n));
            }
            length += size + 12;
        }
        at += size + 12;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, kept, length) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    if (image.width != image.height || image.width > kMaxPictureSide ||
        png_image_finish_read(&image, nullptr, rgba, 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    rgbaSide = image.width;
    return true;
}

const uint8_t* rgbaAt(uint32_t x, uint32_t y)
{
    return rgba + (size_t{y} * rgbaSide + x) * 4;
}

// The colour the import gave pattern pixel (x, y) of the unscaled sheet.
uint32_t importedColour(uint32_t x, uint32_t y)
{
    const uint32_t row = 8 * (16 * (y / 8) + x / 8) + y % 8;
    uint32_t colour = 0;
    for (uint32_t plane = 0; plane < 3; ++plane) {
        colour |= static_cast<uint32_t>(patterns[plane * kPlaneBytes + row] >> (7 - x % 8) & 1)
                  << plane;
    }
    return colour;
}

// Every pixel of an accepted picture shows the colour imported for its
// pattern pixel, red, green and blue in their places, or is transparent
// for colour 0; a refused one is what the reason says.
void compareWithIndependent(std::span<const uint8_t> file, const ImportResult& result)
{
    if (!decodeIndependently(file) || rgbaSide != result.width) {
        return;
    }
    if (result.failure == ImportFailure::none) {
        for (uint32_t y = 0; y < rgbaSide; ++y) {
            for (uint32_t x = 0; x < rgbaSide; ++x) {
                const uint8_t* pixel = rgbaAt(x, y);
                const uint32_t colour = importedColour(x / result.scale, y / result.scale);
                const uint32_t rgb = uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
                require(pixel[3] == 0 ? colour == 0
                                      : pixel[3] == 0xFF &&
                                            rgb == patternColourRgb(static_cast<int32_t>(colour)));
            }
        }
    } else if (result.failure == ImportFailure::notPatternColour) {
        const uint8_t* pixel = rgbaAt(result.pictureX, result.pictureY);
        require(pixel[3] == 0xFF &&
                (uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]) == result.value);
    } else if (result.failure == ImportFailure::partlyTransparent) {
        const uint8_t alpha = rgbaAt(result.pictureX, result.pictureY)[3];
        require(alpha != 0 && alpha != 0xFF);
    }
}

// The properties of one import of the bytes by the rule.
void checkImport(std::span<const uint8_t> file, ImportRule rule)
{
    memset(patterns, 0xA5, sizeof patterns);
    const ImportResult result = importPicture(file, rule, patterns);
    const bool inside = result.pattern < 256 && result.x < 8 && result.y < 8 &&
                        result.pictureX < result.width && result.pictureY < result.height &&
                        result.count >= 1 && result.reason[0] != '\0';
    if (rule == ImportRule::byColour) {
        compareWithIndependent(file, result);
    }
    switch (result.failure) {
    case ImportFailure::none: {
        char reason[kReasonBytes];
        require(result.scale >= 1 && result.scale <= kMaxScale);
        const size_t length =
            exportPicture(PatternFileBytes(patterns), result.scale, ExportBuffer(png), reason);
        require(length > 0);
        require(importPicture(std::span<const uint8_t>(png, length), ImportRule::byColour, again)
                    .failure == ImportFailure::none);
        require(memcmp(patterns, again, sizeof patterns) == 0);
        return;
    }
    case ImportFailure::tooLarge:
        require(file.size() > kMaxPictureFileBytes);
        break;
    case ImportFailure::notDecoded:
        require(memchr(result.reason, '\0', sizeof result.reason) != nullptr);
        require(result.reason[0] != '\0');
        break;
    case ImportFailure::wrongSize:
        require(result.width != result.height || result.width % kPictureSide != 0 ||
                result.width == 0 || result.width > kMaxPictureSide);
        break;
    case ImportFailure::notPatternColour:
        require(inside && result.value <= 0xFFFFFFU && !isPatternColour(result.value));
        break;
    case ImportFailure::paletteIndex:
        require(inside && rule == ImportRule::byIndex && result.value >= 8 && result.value <= 255);
        break;
    case ImportFailure::missingEntry:
        require(inside && rule == ImportRule::byColour && result.value <= 255);
        break;
    case ImportFailure::notOneColour:
        require(inside && result.scale > 1);
        break;
    case ImportFailure::partlyTransparent:
        require(inside);
        break;
    }
    for (const uint8_t b : patterns) {
        require(b == 0xA5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    checkImport(file, ImportRule::byColour);
    checkImport(file, ImportRule::byIndex);
    return 0;
}
