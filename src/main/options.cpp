/*
 * Turns operand text into numbers, picks a character shape from the size code, tests count and
 * offset against the bank and the sheet, and runs the conversion stages. The shape feeds both the
 * test and the stages, so it is chosen before either. Nothing is kept between calls; the caller
 * owns the bank, sheet and output.
 */
#include "main/options.hpp"

#include "writers/bmp_writer.hpp"
#include "writers/planar_writer.hpp"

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
    // Unsigned arithmetic makes overflow wrap instead of being undefined: 4294967297 ends as 1.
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

LimitFailure checkLimits(const SheetLayout& layout, int32_t patnum, int32_t offset)
{
    if (patnum <= 0) {
        return LimitFailure::none;
    }
    // 64-bit sums and products: no operand value can wrap past the bounds.
    const int64_t patterns = int64_t{patnum} * layout.tilesAcross * layout.tilesDown;
    if (offset < 0 || offset + patterns > kBankPatterns) {
        return LimitFailure::bankPatterns;
    }
    // Only single-pattern characters can pass the bank test and fail here: 257 of them from offset
    // 0 need 2056 rows.
    if (int64_t{patnum} * layout.tilesDown * layout.patternHeight > kSheetRows) {
        return LimitFailure::sheetRows;
    }
    return LimitFailure::none;
}

size_t convertPatterns(const RunOptions& options, const SheetLayout& layout, PatternBank& bank,
                       TileSheet& sheet, PatternFileBytes patterns, OutputBuffer out)
{
    // Loading ORs plane bits into the cells, so the reset to 8 must come first; colour reduction
    // then maps the resulting 8..15 to pens.
    resetSheet(sheet);
    resetBank(bank);
    loadPatterns(bank, patterns);
    reduceColours(bank);
    layoutCharacters(sheet, bank, layout, options.patnum, options.offset);
    if (options.bmp) {
        return writeBmpSheet(sheet, layout, options.patnum, out);
    }
    return writePlanarPatterns(sheet, layout, options.patnum, out);
}
