#include "main/run.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "writers/bmp_writer.hpp"
#include "writers/planar_writer.hpp"

namespace {

// errno after a stream reported an error; fallback when it left errno 0.
int errnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

}  // namespace

int32_t parseDecimal(const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s == ' ' || (*s >= 9 && *s <= 13)) {
        ++s;
    }
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') {
        ++s;
    }
    uint32_t value = 0;
    while (*s >= '0' && *s <= '9') {
        value = value * 10U + static_cast<uint32_t>(*s - '0');
        ++s;
    }
    if (negative) {
        value = 0U - value;
    }
    return static_cast<int32_t>(value);
}

SheetLayout layoutForSize(int32_t size)
{
    if (size == 0) {
        return SheetLayout{8, 8, 1, 1, 1};
    }
    if (size == 1) {
        return SheetLayout{8, 8, 1, 1, 3};
    }
    if (size == 2) {
        return SheetLayout{8, 8, 2, 1, 3};
    }
    return SheetLayout{8, 8, 2, 2, 3};
}

void reportOpenFailure(const char* name)
{
    const char* text = strerror(errno);
    if (*name == '\0') {
        fprintf(stderr, "%s\n", text);
    } else {
        fprintf(stderr, "%s: %s\n", name, text);
    }
}

const char* limitFailure(const SheetLayout& layout, int32_t patnum, int32_t offset)
{
    if (patnum <= 0) {
        return nullptr;
    }
    // 64-bit sums and products: no operand value can wrap past the bounds.
    const int64_t patterns = int64_t{patnum} * layout.tilesAcross * layout.tilesDown;
    if (offset < 0 || offset + patterns > kBankPatterns) {
        return "offset and patnum reach outside patterns 0..261\n";
    }
    if (int64_t{patnum} * layout.tilesDown * layout.patternHeight > kSheetRows) {
        return "patnum exceeds the 2048 rows of the sheet\n";
    }
    return nullptr;
}

int convertPatterns(const RunOptions& options, const SheetLayout& layout, PatternBank& bank,
                    TileSheet& sheet, FILE* in, FILE* out)
{
    resetSheet(sheet);
    resetBank(bank);
    loadPatterns(bank, in);
    const int readError = ferror(in) != 0 ? errnoOr(EIO) : 0;
    reduceColours(bank);
    layoutCharacters(sheet, bank, layout, options.patnum, options.offset);
    if (options.bmp) {
        writeBmpSheet(sheet, layout, options.patnum, out);
    } else {
        writePlanarPatterns(sheet, layout, options.patnum, out);
    }
    return readError;
}

namespace {

// True when outfile names an existing regular file that is the open input
// (inStat) itself, so that opening it for writing would cut the pattern
// file to 0.
bool isSameFile(const struct stat& inStat, const char* outfile)
{
    struct stat outStat {};
    return stat(outfile, &outStat) == 0 && S_ISREG(outStat.st_mode) &&
           inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino;
}

// Storage for the run: fixed size, zero-initialised, reset by the stages.
PatternBank runBank;
TileSheet runSheet;

// Stream buffers: the whole pattern file fits the input buffer and the
// largest output (a BMP of 33654 bytes) the output buffer, so a run reads
// once and writes once.
char inBuffer[8192];
char outBuffer[65536];

}  // namespace

bool prepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    return true;
}

int runGlypharo(int operandCount, char* const* operands)
{
    if (operandCount != 5 && operandCount != 6) {
        fputs("Usage: glypharo infile outfile size patnum offset [-b]\n", stderr);
        fputs("size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n", stderr);
        return 1;
    }
    RunOptions options{};
    options.infile = operands[0];
    options.outfile = operands[1];

    FILE* in = fopen(options.infile, "rb");
    if (in == nullptr) {
        reportOpenFailure(options.infile);
        return 1;
    }
    setvbuf(in, inBuffer, _IOFBF, sizeof inBuffer);
    struct stat inStat {};
    const bool known = fstat(fileno(in), &inStat) == 0;
    if (known && S_ISDIR(inStat.st_mode)) {
        errno = EISDIR;
        reportOpenFailure(options.infile);
        return 1;
    }
    if (known && isSameFile(inStat, options.outfile)) {
        fputs("infile and outfile are the same file\n", stderr);
        return 1;
    }

    // Parsing has no side effects, so the operands are checked before
    // outfile is opened and a refused run leaves it untouched.
    options.size = parseDecimal(operands[2]);
    options.patnum = parseDecimal(operands[3]);
    options.offset = parseDecimal(operands[4]);
    const SheetLayout layout = layoutForSize(options.size);
    if (const char* failure = limitFailure(layout, options.patnum, options.offset)) {
        fputs(failure, stderr);
        return 1;
    }

    FILE* out = fopen(options.outfile, "wb");
    if (out == nullptr) {
        reportOpenFailure(options.outfile);
        return 1;
    }
    setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);
    if (operandCount == 6) {
        options.bmp = strcmp(operands[5], "-b") == 0;
        if (!options.bmp) {
            fputs("Illigal option\n", stderr);
        }
    }

    const int readError = convertPatterns(options, layout, runBank, runSheet, in, out);

    // A write that failed on the way, or the flush in fclose, fails the run.
    int writeError = ferror(out) != 0 ? errnoOr(EIO) : 0;
    if (fclose(out) != 0 && writeError == 0) {
        writeError = errnoOr(EIO);
    }
    fclose(in);
    if (readError != 0) {
        errno = readError;
        reportOpenFailure(options.infile);
        return 1;
    }
    if (writeError != 0) {
        errno = writeError;
        reportOpenFailure(options.outfile);
        return 1;
    }
    return 0;
}
