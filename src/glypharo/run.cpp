#include "glypharo/run.hpp"

#include <cstring>

#include "cli/cli.hpp"
#include "core/conversion.hpp"
#include "core/operands.hpp"

namespace {

// The operands after parsing; set once before the conversion.
struct RunOptions {
    const char* infile;
    const char* outfile;
    int32_t size;
    int32_t patnum;
    int32_t offset;
    bool bmp;
};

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

)"
// Where the manual is: a man page, or the text beside the program in the
// Windows zip.
#if defined(_WIN32)
                          R"(See glypharo.txt beside glypharo.exe for the formats and every message.
)";
#else
                          R"(See glypharo(1) for the formats and every message.
)";
#endif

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
    if (int status = 0; answerHelpOrVersion(operandCount, operands, kHelp, "glypharo", status)) {
        return status;
    }
    if (operandCount != 5 && operandCount != 6) {
        writeMessage(kUsage);
        return 1;
    }
    RunOptions options{};
    options.infile = operands[0];
    options.outfile = operands[1];
    InputFile in{};
    if (!openInfile(options.infile, options.outfile, in)) {
        return 1;
    }

    // Parsing has no side effects. The numbers are checked before anything
    // is read or outfile is touched, so a refused run leaves outfile as it
    // was; a sixth operand that is not -b is told only once outfile is open,
    // so that a run whose outfile cannot be opened says only that.
    options.size = parseDecimal(operands[2]);
    options.patnum = parseDecimal(operands[3]);
    options.offset = parseDecimal(operands[4]);
    options.bmp = operandCount == 6 && strcmp(operands[5], "-b") == 0;
    const Conversion conversion =
        conversionFor(options.size, options.patnum, options.offset, options.bmp);
    if (const char* message =
            limitMessage(checkLimits(conversion.layout, conversion.patnum, conversion.offset))) {
        closeInput(in);
        reportLine("%s\n", message);
        return 1;
    }

    // The pattern file is read whole before outfile is touched.
    static RunStorage storage;
    if (!readPatternFile(in, options.infile, storage.input.patterns)) {
        return 1;
    }
    OutputFile out;  // every field is set by openOutput
    if (!openOutfile(options.outfile, in, out)) {
        return 1;
    }
    if (operandCount == 6 && !options.bmp) {
        reportLine("Illigal option\n");
    }

    const size_t outputLength =
        convertPatterns(conversion, storage.input.bank, storage.sheet,
                        PatternFileBytes(storage.input.patterns), OutputBuffer(storage.output));
    return commitOutfile(out, storage.output, outputLength) ? 0 : 1;
}
