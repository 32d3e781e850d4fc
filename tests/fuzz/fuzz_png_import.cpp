// libFuzzer target: the PNG import on arbitrary bytes, read by libpng from
// memory.
//
// Traps when a property of every import fails: a refused file leaves the
// pattern bytes untouched and says why in terms that hold (a size other
// than 128x128, a pixel inside the picture, an index of 8 or more, a colour
// none of the eight, a reason for libpng's refusal); an accepted one
// exports to a picture that imports to the same bytes again.
#include <cstdint>
#include <cstring>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    memset(patterns, 0xA5, sizeof patterns);
    const ImportResult result = importPicture(std::span<const uint8_t>(data, size), patterns);
    const bool inside = result.x < kPictureSide && result.y < kPictureSide;
    switch (result.failure) {
    case ImportFailure::none: {
        char reason[kReasonBytes];
        const size_t length = exportPicture(PatternFileBytes(patterns), ExportBuffer(png), reason);
        require(length > 0);
        require(importPicture(std::span<const uint8_t>(png, length), again).failure ==
                ImportFailure::none);
        require(memcmp(patterns, again, sizeof patterns) == 0);
        return 0;
    }
    case ImportFailure::tooLarge:
        require(size > kMaxPictureFileBytes);
        break;
    case ImportFailure::notDecoded:
        require(memchr(result.reason, '\0', sizeof result.reason) != nullptr);
        require(result.reason[0] != '\0');
        break;
    case ImportFailure::wrongSize:
        require(result.width != kPictureSide || result.height != kPictureSide);
        break;
    case ImportFailure::notPatternColour:
        require(inside && result.value <= 0xFFFFFFU && !isPatternColour(result.value));
        break;
    case ImportFailure::paletteIndex:
        require(inside && result.value >= 8 && result.value <= 255);
        break;
    case ImportFailure::partlyTransparent:
        require(inside);
        break;
    }
    for (const uint8_t b : patterns) {
        require(b == 0xA5);
    }
    return 0;
}
