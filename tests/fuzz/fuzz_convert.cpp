// libFuzzer target: one whole conversion in memory per input, compared byte
// for byte with the plain reference conversion: the conversion the programs
// run (the fastest forms of the stages this machine has), and the same
// conversion again through the portable forms of loading, the reduction and
// the planar writer.
//
// Input: the operand texts for size, patnum and offset and the sixth
// operand, each ended by a NUL byte; the bytes after the fourth NUL are the
// pattern file (any length). An input that ends before the fourth NUL runs
// with five operands and an empty pattern file.
//
// Traps when the program and the reference disagree: on the numbers read
// from the texts, on which operands are refused, or on any output byte of
// either conversion. The program pads a short pattern file as the programs
// do (padPatternFile); the reference gets the file padded the plain way.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/conversion.hpp"
#include "core/operands.hpp"
#include "core/pattern_bank/pattern_bank_forms.hpp"
#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer_forms.hpp"
#include "fuzz_input.hpp"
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
    uint8_t plainPatterns[kPatternFileBytes];
    uint8_t output[kMaxOutputBytes];
};

// The conversion of convertPatterns, each stage in its portable form.
size_t convertPortably(const Conversion& conversion, Storage& storage)
{
    resetSheet(storage.sheet);
    resetBank(storage.bank);
    loadPatternRows(storage.bank, PatternFileBytes(storage.patterns));
    reduceColourBits(storage.bank);
    layoutCharacters(storage.sheet, storage.bank, conversion.layout, conversion.patnum,
                     conversion.offset);
    if (conversion.format == OutputFormat::bmp) {
        return writeBmpSheet(storage.sheet, conversion.layout, conversion.patnum, storage.output);
    }
    return writePlanarWords(storage.sheet, conversion.layout, conversion.patnum, storage.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto storage = std::make_unique<Storage>();
    const FuzzOperands input = splitOperands(data, size);
    const std::string(&texts)[4] = input.texts;
    const int ended = input.ended;
    const size_t fileBytes = input.fileBytes;

    // The pattern file as a run reads it: its first 6144 bytes, padded as
    // the programs pad it; for the reference, every byte the file does not
    // have is 0xFF.
    const size_t kept = fileBytes < kPatternFileBytes ? fileBytes : kPatternFileBytes;
    if (kept > 0) {
        memcpy(storage->patterns, input.file, kept);
        memcpy(storage->plainPatterns, input.file, kept);
    }
    padPatternFile(storage->patterns, kept);
    memset(storage->plainPatterns + kept, 0xFF, kPatternFileBytes - kept);

    const int32_t sizeCode = parseDecimal(texts[0].c_str());
    const int32_t patnum = parseDecimal(texts[1].c_str());
    const int32_t offset = parseDecimal(texts[2].c_str());
    const bool bmp = ended == 4 && texts[3] == "-b";
    // A text with a NUL inside is read up to it, as from a command line.
    require(sizeCode == reference::parseNumber(texts[0]));
    require(patnum == reference::parseNumber(texts[1]));
    require(offset == reference::parseNumber(texts[2]));

    const auto expected = reference::convert(storage->plainPatterns, sizeCode, patnum, offset, bmp);
    const Conversion conversion = conversionFor(sizeCode, patnum, offset, bmp);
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
    const size_t portableLength = convertPortably(conversion, *storage);
    require(portableLength == expected->size());
    require(std::equal(expected->begin(), expected->end(), storage->output));
    return 0;
}
