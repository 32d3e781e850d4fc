#include "glypharo_png/run.hpp"

#include <cstdio>
#include <cstring>

#include "cli/cli.hpp"
#include "picture/palette_file.hpp"
#include "picture/pattern_picture.hpp"

namespace {

const char* const kUsage = "Usage: glypharo-png export infile picture.png\n"
                           "       glypharo-png import picture.png outfile\n"
                           "       glypharo-png palette palette.gpl|.pal|.hex|.png|.act\n";

// The --help text goes to standard output; it is not a message.
const char* const kHelp =
    R"(Usage: glypharo-png export [--scale N] infile picture.png
       glypharo-png import [--by-index] picture.png outfile
       glypharo-png palette palette.gpl|.pal|.hex|.png|.act
Turns a pattern file into a 128x128 PNG for any pixel editor, and back.

  export   writes the first 6144 bytes of infile (0xFF for missing bytes) as
           an indexed PNG: pattern p at x = 8*(p mod 16), y = 8*(p div 16),
           palette index = colour 0..7; --scale N (1..8) draws every pixel
           as an NxN block
  import   reads a PNG of the 8 colours black, blue, red, magenta, green,
           cyan, yellow and white, as its pixels show them, 128x128 or
           scaled (every NxN block one colour), and writes the 6144-byte
           pattern file; --by-index takes an indexed picture's palette
           index 0..7 as the colour, whatever its palette shows
  palette  writes the 8 colours in order as a palette file for an editor,
           in the form the name's extension names

The file written is replaced whole; a failed run leaves it as it was.
)"
// Where the manual is: a man page, or the text beside the program in the
// Windows zip.
#if defined(_WIN32)
    R"(See glypharo-png.txt beside glypharo-png.exe for the formats and every message.
)";
#else
    R"(See glypharo-png(1) for the colours and every message.
)";
#endif

// What one run works on, all of fixed size, in one place. A run exports,
// imports or writes a palette, so the file it reads or writes besides the
// pattern file shares one memory.
struct RunStorage {
    uint8_t patterns[kPatternFileBytes];  // export's infile, import's outfile
    union {
        // The largest file an import reads: one byte more than it decodes,
        // so that a larger file is told apart.
        uint8_t picture[kMaxPictureFileBytes + 1];
        uint8_t png[kExportBytes];
        uint8_t palette[kPaletteFileBytes];
    };
    char reason[kReasonBytes];
};

int exportPatterns(RunStorage& storage, const char* infile, const char* picture, uint32_t scale)
{
    InputFile in{};
    if (!openInfile(infile, picture, in) || !readPatternFile(in, infile, storage.patterns)) {
        return 1;
    }
    const size_t pngLength = exportPicture(PatternFileBytes(storage.patterns), scale,
                                           ExportBuffer(storage.png), storage.reason);
    if (pngLength == 0) {
        reportAbout(picture, storage.reason);
        return 1;
    }
    return writeOutfile(picture, in, storage.png, pngLength) ? 0 : 1;
}

int importPatterns(RunStorage& storage, const char* picture, const char* outfile, ImportRule rule)
{
    InputFile in{};
    size_t length = 0;
    if (!openInfile(picture, outfile, in) ||
        !readInfile(in, picture, storage.picture, sizeof storage.picture, length)) {
        return 1;
    }
    const ImportResult result =
        importPicture(std::span<const uint8_t>(storage.picture, length), rule, storage.patterns);
    if (result.failure != ImportFailure::none) {
        reportAbout(picture, result.reason);
        return 1;
    }
    return writeOutfile(outfile, in, storage.patterns, sizeof storage.patterns) ? 0 : 1;
}

int writePalette(RunStorage& storage, const char* name)
{
    const PaletteForm form = paletteFormOf(name);
    if (form == PaletteForm::none) {
        snprintf(storage.reason, kReasonBytes, "not a palette form: %s", kPaletteForms);
        reportAbout(name, storage.reason);
        return 1;
    }
    const size_t length = writePaletteFile(form, PaletteBuffer(storage.palette), storage.reason);
    if (length == 0) {
        reportAbout(name, storage.reason);
        return 1;
    }
    const InputFile none{};  // no file is read, so none can be written over
    return writeOutfile(name, none, storage.palette, length) ? 0 : 1;
}

// The scale of --scale N: a whole number 1..8, or 0.
uint32_t scaleOf(const char* text)
{
    return text[0] >= '1' && text[0] <= '0' + static_cast<int>(kMaxScale) && text[1] == '\0'
               ? static_cast<uint32_t>(text[0] - '0')
               : 0;
}

}  // namespace

int runGlypharoPng(int operandCount, char* const* operands)
{
    if (int status = 0;
        answerHelpOrVersion(operandCount, operands, kHelp, "glypharo-png", status)) {
        return status;
    }
    static RunStorage storage;
    const auto is = [&](int i, const char* word) {
        return i < operandCount && strcmp(operands[i], word) == 0;
    };
    if (is(0, "export") && is(1, "--scale") && operandCount == 5) {
        const uint32_t scale = scaleOf(operands[2]);
        if (scale == 0) {
            reportLine("%s\n", kScaleRefusal);
            return 1;
        }
        return exportPatterns(storage, operands[3], operands[4], scale);
    }
    // An option is never taken for a file name.
    const bool named = operandCount == 3 && !is(1, "--scale") && !is(1, "--by-index");
    if (is(0, "export") && named) {
        return exportPatterns(storage, operands[1], operands[2], 1);
    }
    if (is(0, "import") && is(1, "--by-index") && operandCount == 4) {
        return importPatterns(storage, operands[2], operands[3], ImportRule::byIndex);
    }
    if (is(0, "import") && named) {
        return importPatterns(storage, operands[1], operands[2], ImportRule::byColour);
    }
    if (is(0, "palette") && operandCount == 2) {
        return writePalette(storage, operands[1]);
    }
    writeMessage(kUsage);
    return 1;
}
