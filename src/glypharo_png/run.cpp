#include "glypharo_png/run.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/cli.hpp"
#include "picture/palette_file.hpp"
#include "picture/pattern_picture.hpp"

namespace {

const char* const kUsage = "Usage: glypharo-png export [--scale N] infile picture.png\n"
                           "       glypharo-png import [--by-index] picture.png outfile\n"
                           "       glypharo-png palette palette.gpl|.pal|.hex|.png|.act\n"
                           "       glypharo-png --help | --version\n";

// The --help text goes to standard output; it is not a message.
const char* const kHelp =
    R"(Usage: glypharo-png export [--scale N] infile picture.png
       glypharo-png import [--by-index] picture.png outfile
       glypharo-png palette palette.gpl|.pal|.hex|.png|.act
       glypharo-png --help | --version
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

Options may stand before, between or after the file names; -- ends them,
for a file whose name begins with -.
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

// The command line after the program's name: the verb and its file names,
// and the options, which may stand anywhere among them.
struct CommandLine {
    const char* operands[3];
    int count;
    const char* scale;  // the text after --scale, or nullptr
    bool byIndex;
};

// The rest of word after prefix, or nullptr when word does not begin so.
const char* afterPrefix(const char* word, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++word) {
        if (*word != *prefix) {
            return nullptr;
        }
    }
    return word;
}

// Takes the options out of the words as GNU tools do: before, between or
// after the operands, "--scale N" or "--scale=N" (the last one counts), and
// "--by-index"; "--" ends the options, so that every word after it, one
// that begins with "-" too, is an operand. "-" alone is an operand. False
// for another word that begins with "-", for --scale as the last word, and
// for more than three operands.
bool readCommandLine(int wordCount, char* const* words, CommandLine& line)
{
    bool options = true;
    for (int i = 0; i < wordCount; ++i) {
        const char* word = words[i];
        if (!options || word[0] != '-' || word[1] == '\0') {
            if (line.count == static_cast<int>(std::size(line.operands))) {
                return false;
            }
            line.operands[line.count++] = word;
        } else if (strcmp(word, "--") == 0) {
            options = false;
        } else if (strcmp(word, "--by-index") == 0) {
            line.byIndex = true;
        } else if (strcmp(word, "--scale") == 0 && i + 1 < wordCount) {
            line.scale = words[++i];
        } else if (const char* value = afterPrefix(word, "--scale=")) {
            line.scale = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int runGlypharoPng(int operandCount, char* const* operands)
{
    if (int status = 0;
        answerHelpOrVersion(operandCount, operands, kHelp, "glypharo-png", status)) {
        return status;
    }
    static RunStorage storage;
    CommandLine line{};
    if (!readCommandLine(operandCount, operands, line)) {
        writeMessage(kUsage);
        return 1;
    }
    const auto is = [&](const char* verb, int count) {
        return line.count == count && strcmp(line.operands[0], verb) == 0;
    };
    if (is("export", 3) && !line.byIndex) {
        const uint32_t scale = line.scale == nullptr ? 1 : scaleOf(line.scale);
        if (scale == 0) {
            reportLine("%s\n", kScaleRefusal);
            return 1;
        }
        return exportPatterns(storage, line.operands[1], line.operands[2], scale);
    }
    if (is("import", 3) && line.scale == nullptr) {
        return importPatterns(storage, line.operands[1], line.operands[2],
                              line.byIndex ? ImportRule::byIndex : ImportRule::byColour);
    }
    if (is("palette", 2) && line.scale == nullptr && !line.byIndex) {
        return writePalette(storage, line.operands[1]);
    }
    writeMessage(kUsage);
    return 1;
}
