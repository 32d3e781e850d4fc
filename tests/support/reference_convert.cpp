/*
 * Turns three 2048-byte bit planes of patterns into either planar bytes or a 16-colour BMP.
 * Control runs through convert: it picks the shape, refuses ranges that don't fit, merges the
 * planes into one value per pixel, maps those values to pens, lays the patterns out on a sheet and
 * serialises it. Cells hold 8 to 15 after loadBank and pens after reduceBank, so the steps can't
 * be swapped. The bank and the sheet are static and shared between calls, so each call refills
 * both and calls must not overlap.
 */
#include "support/reference_convert.hpp"

#include <climits>

namespace reference {

namespace {

// Dots of the built-ins, one string per row: down arrow, up arrow, right
// arrow, left arrow, four dots, heart.
const char* const kBuiltins[6][8] = {
    {"..###...", "..###...", "..###...", "#######.", ".#####..", "..###...", "...#....",
     "........"},
    {"...#....", "..###...", ".#####..", "#######.", "..###...", "..###...", "..###...",
     "........"},
    {"...#....", "...##...", "######..", "#######.", "######..", "...##...", "...#....",
     "........"},
    {"...#....", "..##....", ".######.", "#######.", ".######.", "..##....", "...#....",
     "........"},
    {"........", ".#...#..", "........", "........", "........", ".#...#..", "........",
     "........"},
    {".##.##..", "#######.", "#######.", "#######.", ".#####..", "..###...", "...#....",
     "........"},
};

// 0xRRGGBB: the four pens, three unused entries, the blank pen, then the
// eight pattern colours (blue for bit 0, red for bit 1, green for bit 2).
const uint32_t kPalette[16] = {
    0x000000, 0xAC00FF, 0xFFAC00, 0xFF00AC, 0x00FFAC, 0x00ACFF, 0xACFF00, 0xACACAC,
    0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF,
};

// Keeps the low 32 bits, least significant byte first, so 118 becomes 76 00 00 00 in hex and
// negative values come out in two's complement.
void put32(std::vector<uint8_t>& out, int64_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// Stops at the first character that is not a digit and gives 0 when there is none. The sum is
// unsigned, so long input wraps instead of overflowing: "4294967297" gives 1.
int32_t parseNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0 - value : value);
}

Shape shapeForSize(int32_t size)
{
    switch (size) {
    case 0:
        return {1, 1, 1};
    case 1:
        return {1, 1, 2};
    case 2:
        return {2, 1, 2};
    default:
        return {2, 2, 2};
    }
}

void loadBank(Bank& bank, const uint8_t* patterns)
{
    for (auto& pattern : bank.cells)
        for (auto& row : pattern)
            for (int32_t& cell : row)
                cell = 8;
    // Plane 0 adds 1, plane 1 adds 2 and plane 2 adds 4 to the base of 8, the leftmost pixel being
    // the top bit of its byte. A pixel set in planes 0 and 2 only ends as 13.
    for (int plane = 0; plane < 3; ++plane) {
        for (int p = 0; p < 256; ++p) {
            for (int y = 0; y < 8; ++y) {
                const uint8_t byte = patterns[plane * 2048 + 8 * p + y];
                for (int x = 0; x < 8; ++x) {
                    if ((byte & (0x80 >> x)) != 0)
                        bank.cells[p][y][x] |= 1 << plane;
                }
            }
        }
        for (int b = 0; b < 6; ++b)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (kBuiltins[b][y][x] == '#')
                        bank.cells[256 + b][y][x] |= 1 << plane;
    }
}

// Colours 3 and 4 have no pen of their own and become a checkerboard: colour 3 gives pen 0 at
// (0,0) and pen 1 at (1,0).
int32_t penFor(int32_t cell, int x, int y)
{
    const bool odd = (x + y) % 2 == 1;
    switch (cell) {
    case 8 + 0:
    case 8 + 1:
        return 0;
    case 8 + 2:
        return 3;
    case 8 + 3:
        return odd ? 1 : 0;
    case 8 + 4:
        return odd ? 1 : 3;
    case 8 + 5:
        return 1;
    case 8 + 6:
    case 8 + 7:
        return 2;
    default:
        return 7;
    }
}

// Works in place and must run once per load: a second pass would find pens below 8 and turn every
// cell into 7.
void reduceBank(Bank& bank)
{
    for (auto& pattern : bank.cells)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern[y][x] = penFor(pattern[y][x], x, y);
}

void layOut(Sheet& sheet, const Bank& bank, const Shape& shape, int32_t patnum, int32_t offset)
{
    for (auto& row : sheet.cells)
        for (int32_t& cell : row)
            cell = 7;
    for (int c = 0; c < patnum; ++c)
        for (int r = 0; r < shape.down; ++r)
            for (int k = 0; k < shape.across; ++k) {
                // With a 2 by 2 shape and offset 4, c = 1, r = 1, k = 0 gives pattern 10, which
                // lands in sheet rows 24 to 31, columns 0 to 7.
                const int q = offset + c * shape.across * shape.down + r * shape.across + k;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sheet.cells[8 * (c * shape.down + r) + y][8 * k + x] = bank.cells[q][y][x];
            }
}

std::vector<uint8_t> planarBytes(const Sheet& sheet, const Shape& shape, int32_t patnum)
{
    std::vector<uint8_t> out;
    for (int c = 0; c < patnum; ++c)
        for (int r = 0; r < shape.down; ++r)
            for (int k = 0; k < shape.across; ++k)
                for (int y = 0; y < 8; ++y) {
                    const int32_t* row =
                        sheet.cells[ptrdiff_t{8} * (c * shape.down + r) + y] + ptrdiff_t{8} * k;
                    // The high bit of the pen goes first. With one plane only that bit is written,
                    // so pens 2 and 3 show as set and 0 and 1 as clear.
                    for (int bit = 1; bit >= 2 - shape.planes; --bit) {
                        int byte = 0;
                        for (int x = 0; x < 8; ++x)
                            byte = byte << 1 | (row[x] >> bit & 1);
                        out.push_back(static_cast<uint8_t>(byte));
                    }
                }
    return out;
}

std::vector<uint8_t> bmpBytes(const Sheet& sheet, const Shape& shape, int32_t patnum)
{
    const int width = 16 * shape.across;
    int64_t height = int64_t{16} * shape.down * patnum;
    // A negative patnum passes withinLimits, so the height is held to what the 32-bit header field
    // can carry. No pixels follow then, only the 118 bytes of headers and palette.
    if (height < INT32_MIN)
        height = INT32_MIN;
    // Two pixels share a byte; rows are 8 or 16 bytes long, so they need no padding to a multiple
    // of four.
    const int64_t pixelBytes = height > 0 ? height * width / 2 : 0;
    std::vector<uint8_t> out{'B', 'M'};
    put32(out, 118 + pixelBytes);
    put32(out, 0);
    put32(out, 118);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, 4);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    put32(out, 16);
    put32(out, 0);
    for (const uint32_t colour : kPalette)
        put32(out, colour);
    // Bottom row of the picture first; each sheet row is two picture rows
    // and each cell two pixels.
    for (int64_t line = height - 1; line >= 0; --line) {
        const int32_t* row = sheet.cells[line / 2];
        for (int x = 0; x < width / 2; ++x) {
            const int index = row[x] & 15;
            out.push_back(static_cast<uint8_t>(index << 4 | index));
        }
    }
    return out;
}

bool withinLimits(const Shape& shape, int32_t patnum, int32_t offset)
{
    // Nothing is read from the bank for such a count, so the offset doesn't matter.
    if (patnum <= 0)
        return true;
    const int64_t patterns = int64_t{patnum} * shape.across * shape.down;
    return offset >= 0 && offset + patterns <= kPatterns &&
           int64_t{patnum} * shape.down * 8 <= kSheetRows;
}

std::optional<std::vector<uint8_t>> convert(const uint8_t* patterns, int32_t size, int32_t patnum,
                                            int32_t offset, bool bmp)
{
    const Shape shape = shapeForSize(size);
    // Has to come before layOut, which indexes the bank and the sheet without checks.
    if (!withinLimits(shape, patnum, offset))
        return std::nullopt;
    static Bank bank;
    static Sheet sheet;
    loadBank(bank, patterns);
    reduceBank(bank);
    layOut(sheet, bank, shape, patnum, offset);
    return bmp ? bmpBytes(sheet, shape, patnum) : planarBytes(sheet, shape, patnum);
}

}  // namespace reference
