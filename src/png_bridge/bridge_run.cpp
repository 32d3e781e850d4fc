/*
 * Runs the two conversions of glypharo-png, pattern file to PNG and PNG to pattern file, and turns
 * the outcome into an exit status of 0 or 1. runGlypharoPng picks the direction from the operands.
 * Either direction then opens the input, reads it whole into a static buffer, closes it and
 * converts in memory, and only then calls writeWhole. A failure before that last step therefore
 * leaves the output file untouched. The helpers that return false have dealt with the message
 * already, so their callers just return 1.
 */
#include "png_bridge/bridge_run.hpp"

#include <cstdio>
#include <cstring>

#include "png_bridge/pattern_picture.hpp"

#ifndef GLYPHARO_VERSION
// Has to be a string literal: runGlypharoPng joins it to "glypharo-png " by literal concatenation.
#define GLYPHARO_VERSION "unknown"
#endif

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

// Opens infile and checks that outfile is another file; false after the
// message.
bool openDistinct(const char* infile, const char* outfile, InputFile& in)
{
    if (const FileError error = openInput(infile, in)) {
        reportOpenFailure(infile, error);
        return false;
    }
    // Compared while the input is open, and before anything is converted, because the run would
    // otherwise replace its own source. On success the input stays open, and readWhole closes it.
    if (namesInputFile(in, outfile)) {
        fputs("infile and outfile are the same file\n", stderr);
        closeInput(in);
        return false;
    }
    return true;
}

// Reads up to capacity bytes of the open input and closes it; false after
// the message.
bool readWhole(InputFile& in, const char* name, uint8_t* buffer, size_t capacity, size_t& length)
{
    const FileError error = readInput(in, buffer, capacity, length);
    // Closed before the error is looked at, so that neither outcome leaves the input open.
    closeInput(in);
    if (error != 0) {
        reportFileFailure(name, error);
        return false;
    }
    return true;
}

// Replaces outfile by the bytes, or leaves it as it was; the exit status.
int writeWhole(const char* outfile, const InputFile& in, const uint8_t* bytes, size_t length)
{
    // Both callers have closed the input by now; in is only handed on to openOutputSaying.
    OutputFile out;  // every field is set by openOutput
    if (!openOutputSaying(outfile, in, out)) {
        return 1;
    }
    if (const FileError failed = commitOutput(out, bytes, length)) {
        reportFileFailure(outfile, failed);
        return 1;
    }
    return 0;
}

// Pads, encodes and writes a pattern file; a short or even empty infile is no error.
int exportPatterns(const char* infile, const char* picture)
{
    InputFile in{};
    if (!openDistinct(infile, picture, in)) {
        return 1;
    }
    static uint8_t patterns[kPatternFileBytes];
    size_t length = 0;
    if (!readWhole(in, infile, patterns, sizeof patterns, length)) {
        return 1;
    }
    // Bytes the file did not supply become 0xFF: a file of 2048 bytes gets 4096 of them, one of
    // 6144 or more gets none.
    memset(patterns + length, 0xFF, sizeof patterns - length);

    static uint8_t png[kExportBytes];
    char reason[kReasonBytes];
    const size_t pngLength = exportPicture(PatternFileBytes(patterns), ExportBuffer(png), reason);
    // A length of 0 is the failure signal, and reason is read only then. The message names the
    // picture although that file has not been opened yet.
    if (pngLength == 0) {
        fprintf(stderr, "%s: %s\n", picture, reason);
        return 1;
    }
    return writeWhole(picture, in, png, pngLength);
}

// Writes the message for a picture that is not imported.
void reportImportFailure(const char* picture, const ImportResult& result)
{
    switch (result.failure) {
    case ImportFailure::tooLarge:
        // The limit is spelled out in the text, so a change of kMaxPictureFileBytes needs a change
        // here too.
        fprintf(stderr, "%s: larger than 4 MiB, not a 128x128 pattern picture\n", picture);
        break;
    case ImportFailure::notDecoded:
        fprintf(stderr, "%s: %s\n", picture, result.reason);
        break;
    case ImportFailure::wrongSize:
        fprintf(stderr, "%s: the picture is %ux%u pixels, not 128x128\n", picture,
                static_cast<unsigned>(result.width), static_cast<unsigned>(result.height));
        break;
    case ImportFailure::notPatternColour:
        // value depends on the failure: here it is a colour, printed as six hex digits (0x1234
        // gives #001234), while for paletteIndex it is the index itself.
        fprintf(stderr, "%s: pixel (%u, %u) is #%06X, not one of the 8 pattern colours\n", picture,
                static_cast<unsigned>(result.x), static_cast<unsigned>(result.y),
                static_cast<unsigned>(result.value));
        break;
    case ImportFailure::paletteIndex:
        fprintf(stderr, "%s: pixel (%u, %u) is palette index %u, not 0..7\n", picture,
                static_cast<unsigned>(result.x), static_cast<unsigned>(result.y),
                static_cast<unsigned>(result.value));
        break;
    case ImportFailure::partlyTransparent:
        fprintf(stderr, "%s: pixel (%u, %u) is partly transparent\n", picture,
                static_cast<unsigned>(result.x), static_cast<unsigned>(result.y));
        break;
    case ImportFailure::none:
        break;
    }
}

// Decodes the picture completely before outfile is opened, so a refused picture costs the user
// nothing of an existing pattern file.
int importPatterns(const char* picture, const char* outfile)
{
    InputFile in{};
    if (!openDistinct(picture, outfile, in)) {
        return 1;
    }
    size_t length = 0;
    if (!readWhole(in, picture, pictureFile, sizeof pictureFile, length)) {
        return 1;
    }
    static uint8_t patterns[kPatternFileBytes];
    // The span ends at the bytes really read; the rest of pictureFile is not part of the picture.
    const ImportResult result =
        importPicture(std::span<const uint8_t>(pictureFile, length), patterns);
    if (result.failure != ImportFailure::none) {
        reportImportFailure(picture, result);
        return 1;
    }
    return writeWhole(outfile, in, patterns, sizeof patterns);
}

}  // namespace

int runGlypharoPng(int operandCount, char* const* operands)
{
    // Asked before the operands are counted, since a request for help or the version does not have
    // the three operands of a conversion.
    if (int status = 0; answerHelpOrVersion(operandCount, operands, kHelp,
                                            "glypharo-png " GLYPHARO_VERSION, status)) {
        return status;
    }
    // The count is tested first, so operands[0] to operands[2] exist when they are read. Any other
    // count or command word ends at the usage text and status 1.
    if (operandCount == 3 && strcmp(operands[0], "export") == 0) {
        return exportPatterns(operands[1], operands[2]);
    }
    if (operandCount == 3 && strcmp(operands[0], "import") == 0) {
        return importPatterns(operands[1], operands[2]);
    }
    fputs(kUsage, stderr);
    return 1;
}
