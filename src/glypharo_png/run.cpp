#include "glypharo_png/run.hpp"

#include <cstdio>
#include <cstring>

#include "cli/cli.hpp"
#include "picture/pattern_picture.hpp"

namespace {

const char* const kUsage = "Usage: glypharo-png export infile picture.png\n"
                           "       glypharo-png import picture.png outfile\n";

// The --help text goes to standard output; it is not a message.
const char* const kHelp = R"(Usage: glypharo-png export infile picture.png
       glypharo-png import picture.png outfile
Turns a pattern file into a 128x128 PNG for any pixel editor, and back.

  export   writes the first 6144 bytes of infile (0xFF for missing bytes) as
           an indexed PNG: pattern p at x = 8*(p mod 16), y = 8*(p div 16),
           palette index = colour 0..7
  import   reads a 128x128 PNG of the 8 colours black, blue, red, magenta,
           green, cyan, yellow and white (an indexed PNG: indices 0..7) and
           writes the 6144-byte pattern file

The file written is replaced whole; a failed run leaves it as it was.
See glypharo-png(1) for the colours and every message.
)";

// The largest file an import reads: one byte more than it decodes, so that
// a larger file is told apart.
uint8_t pictureFile[kMaxPictureFileBytes + 1];

int exportPatterns(const char* infile, const char* picture)
{
    InputFile in{};
    static uint8_t patterns[kPatternFileBytes];
    if (!openInfile(infile, picture, in) || !readPatternFile(in, infile, patterns)) {
        return 1;
    }
    static uint8_t png[kExportBytes];
    char reason[kReasonBytes];
    const size_t pngLength = exportPicture(PatternFileBytes(patterns), ExportBuffer(png), reason);
    if (pngLength == 0) {
        fprintf(stderr, "%s: %s\n", picture, reason);
        return 1;
    }
    return writeOutfile(picture, in, png, pngLength) ? 0 : 1;
}

int importPatterns(const char* picture, const char* outfile)
{
    InputFile in{};
    size_t length = 0;
    if (!openInfile(picture, outfile, in) ||
        !readInfile(in, picture, pictureFile, sizeof pictureFile, length)) {
        return 1;
    }
    static uint8_t patterns[kPatternFileBytes];
    const ImportResult result =
        importPicture(std::span<const uint8_t>(pictureFile, length), patterns);
    if (result.failure != ImportFailure::none) {
        fprintf(stderr, "%s: %s\n", picture, result.reason);
        return 1;
    }
    return writeOutfile(outfile, in, patterns, sizeof patterns) ? 0 : 1;
}

}  // namespace

int runGlypharoPng(int operandCount, char* const* operands)
{
    if (int status = 0;
        answerHelpOrVersion(operandCount, operands, kHelp, "glypharo-png", status)) {
        return status;
    }
    if (operandCount == 3 && strcmp(operands[0], "export") == 0) {
        return exportPatterns(operands[1], operands[2]);
    }
    if (operandCount == 3 && strcmp(operands[0], "import") == 0) {
        return importPatterns(operands[1], operands[2]);
    }
    fputs(kUsage, stderr);
    return 1;
}
