// libFuzzer target: one whole conversion in memory per input, compared byte
// for byte with the plain reference conversion.
//
// Input: the operand texts for size, patnum and offset and the sixth
// operand, each ended by a NUL byte; the bytes after the fourth NUL are the
// pattern file (any length). An input that ends before the fourth NUL runs
// with five operands and an empty pattern file.
//
// Traps when the program and the reference disagree: on the numbers read
// from the texts, on which operands are refused, or on any output byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.hpp"
#include "glypharo/options.hpp"
#include "support/reference_convert.hpp"

namespace {

void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

struct Storage {
    PatternBank bank;
    TileSheet sheet;
    uint8_t patterns[kPatternFileBytes];
    uint8_t output[kMaxOutputBytes];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto storage = std::make_unique<Storage>();
    const FuzzOperands input = splitOperands(data, size);
    const std::string(&texts)[4] = input.texts;
    const int ended = input.ended;
    const size_t fileBytes = input.fileBytes;

    // The pattern file as a run reads it: its first 6144 bytes, 0xFF after.
    const size_t kept = fileBytes < kPatternFileBytes ? fileBytes : kPatternFileBytes;
    if (kept > 0) {
        memcpy(storage->patterns, input.file, kept);
    }
    memset(storage->patterns + kept, 0xFF, kPatternFileBytes - kept);

    RunOptions options{};
    options.size = parseDecimal(texts[0].c_str());
    options.patnum = parseDecimal(texts[1].c_str());
    options.offset = parseDecimal(texts[2].c_str());
    options.bmp = ended == 4 && texts[3] == "-b";
    // A text with a NUL inside is read up to it, as from a command line.
    require(options.size == reference::parseNumber(texts[0]));
    require(options.patnum == reference::parseNumber(texts[1]));
    require(options.offset == reference::parseNumber(texts[2]));

    const auto expected = reference::convert(storage->patterns, options.size, options.patnum,
                                             options.offset, options.bmp);
    const Conversion conversion = conversionFor(options);
    const bool accepted =
        checkLimits(conversion.layout, conversion.patnum, conversion.offset) == LimitFailure::none;
    require(accepted == expected.has_value());
    if (!accepted) {
        return 0;
    }
    const size_t length =
        convertPatterns(conversion, storage->bank, storage->sheet,
                        PatternFileBytes(storage->patterns), OutputBuffer(storage->output));
    require(length == expected->size());
    require(std::equal(expected->begin(), expected->end(), storage->output));
    return 0;
}
