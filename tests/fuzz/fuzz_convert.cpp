// libFuzzer target: one whole conversion in memory per input.
//
// Input: the operand texts for size, patnum and offset and the sixth
// operand, each ended by a NUL byte; the bytes after the fourth NUL are the
// pattern file (any length). An input that ends before the fourth NUL runs
// with five operands and an empty pattern file.
//
// Traps when a property of every run fails: refused operands are exactly
// those that leave the bank or the sheet, and then nothing is written; an
// accepted run writes exactly the length of its format, with a BMP header
// that agrees with it and only pixel bytes 0x00, 0x11, 0x22 and 0x33.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/run.hpp"
#include "writers/bmp_writer.hpp"

namespace {

PatternBank bank;
TileSheet sheet;

void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char texts[4][32] = {};
    int ended = 0;
    size_t pos = 0;
    while (ended < 4 && pos < size) {
        size_t n = 0;
        while (pos < size && data[pos] != 0) {
            if (n + 1 < sizeof texts[ended]) {
                texts[ended][n++] = static_cast<char>(data[pos]);
            }
            ++pos;
        }
        if (pos == size) {
            break;
        }
        ++pos;
        ++ended;
    }
    const uint8_t* patterns = data + pos;
    const size_t patternBytes = size - pos;

    RunOptions options{};
    options.size = parseDecimal(texts[0]);
    options.patnum = parseDecimal(texts[1]);
    options.offset = parseDecimal(texts[2]);
    options.bmp = ended == 4 && strcmp(texts[3], "-b") == 0;
    const SheetLayout layout = layoutForSize(options.size);
    const int64_t patnum = options.patnum;
    const int64_t across = layout.tilesAcross;
    const int64_t down = layout.tilesDown;

    const bool fits =
        patnum <= 0 || (options.offset >= 0 && options.offset + patnum * across * down <= 262 &&
                        patnum * down <= 256);
    const char* failure = limitFailure(layout, options.patnum, options.offset);
    require((failure == nullptr) == fits);

    char* written = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&written, &length);
    require(out != nullptr);
    if (failure == nullptr) {
        FILE* in = patternBytes > 0 ? fmemopen(const_cast<uint8_t*>(patterns), patternBytes, "rb")
                                    : fopen("/dev/null", "rb");
        require(in != nullptr);
        require(convertPatterns(options, layout, bank, sheet, in, out) == 0);
        fclose(in);
    }
    require(fclose(out) == 0);

    if (failure != nullptr) {
        require(length == 0);
    } else if (!options.bmp) {
        const int64_t rowBytes = layout.planeCode == 3 ? 2 : 1;
        const int64_t expected = patnum > 0 ? patnum * across * down * 8 * rowBytes : 0;
        require(static_cast<int64_t>(length) == expected);
        if (options.size == 0) {
            require(static_cast<int64_t>(length) ==
                    (patnum > 0 ? patnum * 8 : 0));  // a byte per pixel row
        }
    } else {
        const int64_t width = 16 * across;
        const int64_t height = patnum > 0 ? 16 * down * patnum : 0;
        require(static_cast<int64_t>(length) == kBmpHeaderBytes + width * height / 2);
        require(written[0] == 'B' && written[1] == 'M');
        require(le32(written + 2) == length);
        require(le32(written + 10) == static_cast<uint32_t>(kBmpHeaderBytes));
        require(le32(written + 18) == static_cast<uint32_t>(width));
        if (patnum > 0) {
            require(le32(written + 22) == static_cast<uint32_t>(height));
        } else {
            require(static_cast<int32_t>(le32(written + 22)) <= 0);
        }
        for (size_t i = static_cast<size_t>(kBmpHeaderBytes); i < length; ++i) {
            const auto b = static_cast<unsigned char>(written[i]);
            require(b == 0x00 || b == 0x11 || b == 0x22 || b == 0x33);
        }
    }
    free(written);
    return 0;
}
