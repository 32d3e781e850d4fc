#include "main/run.hpp"

#include <cstdio>
#include <cstring>

#include "main/options.hpp"

#ifndef GLYPHARO_VERSION
#define GLYPHARO_VERSION "unknown"
#endif

namespace {

const char* const kUsage = "Usage: glypharo infile outfile size patnum offset [-b]\n"
                           "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n";

// The --help text goes to standard output; it is not a message.
const char* const kHelp = R"(Usage: glypharo infile outfile size patnum offset [-b]
Converts 8x8 character patterns into planar pattern bytes, or a BMP picture.

  infile   pattern file: three planes of 2048 bytes, patterns 0..255
  outfile  file to write, replaced whole; a failed run leaves it as it was
  size     0: 8x8 characters, 1 plane     1: 8x8 characters, 2 planes
           2: 16x8 characters, 2 planes   3 or any other: 16x16, 2 planes
  patnum   number of characters
  offset   pattern of the first character; 256..261 are built in
  -b       write a 16-colour BMP picture instead of pattern bytes

See glypharo(1) for the formats and every message.
)";

const char* limitMessage(LimitFailure failure)
{
    switch (failure) {
    case LimitFailure::bankPatterns:
        return "offset and patnum reach outside patterns 0..261\n";
    case LimitFailure::sheetRows:
        return "patnum exceeds the 2048 rows of the sheet\n";
    case LimitFailure::none:
        break;
    }
    return nullptr;
}

// What one run works on, all of fixed size. The output is encoded only
// after the pattern bytes and the bank have been used up (convertPatterns
// reads neither once the layout is done), so it takes their memory: fewer
// fresh pages for the process to touch.
struct RunInput {
    PatternBank bank;
    uint8_t patterns[kPatternFileBytes];
};

struct RunStorage {
    TileSheet sheet;
    union {
        RunInput input;
        uint8_t output[kMaxOutputBytes];
    };
};

}  // namespace

int runGlypharo(int operandCount, char* const* operands)
{
    if (int status = 0;
        answerHelpOrVersion(operandCount, operands, kHelp, "glypharo " GLYPHARO_VERSION, status)) {
        return status;
    }
    if (operandCount != 5 && operandCount != 6) {
        fputs(kUsage, stderr);
        return 1;
    }
    RunOptions options{};
    options.infile = operands[0];
    options.outfile = operands[1];

    InputFile in{};
    if (const FileError error = openInput(options.infile, in)) {
        reportOpenFailure(options.infile, error);
        return 1;
    }
    if (namesInputFile(in, options.outfile)) {
        fputs("infile and outfile are the same file\n", stderr);
        return 1;
    }

    // Parsing has no side effects, so the operands are checked before
    // outfile is opened and a refused run leaves it untouched.
    options.size = parseDecimal(operands[2]);
    options.patnum = parseDecimal(operands[3]);
    options.offset = parseDecimal(operands[4]);
    const SheetLayout layout = layoutForSize(options.size);
    if (const char* message = limitMessage(checkLimits(layout, options.patnum, options.offset))) {
        fputs(message, stderr);
        return 1;
    }

    // The pattern file is read whole before outfile is touched. Every byte
    // it does not have counts as 0xFF.
    static RunStorage storage;
    size_t length = 0;
    if (const FileError error = readInput(in, storage.input.patterns, kPatternFileBytes, length)) {
        reportFileFailure(options.infile, error);
        return 1;
    }
    closeInput(in);
    memset(storage.input.patterns + length, 0xFF, kPatternFileBytes - length);

    OutputFile out;  // every field is set by openOutput
    if (!openOutputSaying(options.outfile, in, out)) {
        return 1;
    }
    if (operandCount == 6) {
        options.bmp = strcmp(operands[5], "-b") == 0;
        if (!options.bmp) {
            fputs("Illigal option\n", stderr);
        }
    }

    const size_t outputLength =
        convertPatterns(options, layout, storage.input.bank, storage.sheet,
                        PatternFileBytes(storage.input.patterns), OutputBuffer(storage.output));
    if (const FileError failed = commitOutput(out, storage.output, outputLength)) {
        reportFileFailure(options.outfile, failed);
        return 1;
    }
    return 0;
}
