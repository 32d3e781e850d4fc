// libFuzzer target: the PNG import on arbitrary bytes, read by libpng from
// memory.
//
// Traps when a property of every import, by colour and by index, fails: a
// refused file leaves the pattern bytes untouched and says why in terms
// that hold (a size that is not taken, a pixel inside the picture, an index
// of 8 or more, or one the palette lacks, a colour none of the eight, a
// block of two colours in a scaled sheet, a reason for libpng's refusal);
// an accepted one exports, at its scale, to a picture that imports to the
// same bytes again.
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

// The properties of one import of the bytes by the rule.
void checkImport(std::span<const uint8_t> file, ImportRule rule)
{
    memset(patterns, 0xA5, sizeof patterns);
    const ImportResult result = importPicture(file, rule, patterns);
    const bool inside = result.pattern < 256 && result.x < 8 && result.y < 8 &&
                        result.pictureX < result.width && result.pictureY < result.height &&
                        result.count >= 1 && result.reason[0] != '\0';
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
