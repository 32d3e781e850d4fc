/*
 * Maps a size code to a character's shape, and checks a run's numbers against the bank and the
 * sheet. checkLimits and largestPatnum apply the same two bounds, one as a test and one solved for
 * patnum, so a change to either must be made in both.
 */
#include "core/layout.hpp"

SheetLayout layoutForSize(int32_t size)
{
    if (size == 0) {
        return SheetLayout{kPatternSide, kPatternSide, 1, 1, kOnePlane};
    }
    if (size == 1) {
        return SheetLayout{kPatternSide, kPatternSide, 1, 1, kTwoPlanes};
    }
    if (size == 2) {
        return SheetLayout{kPatternSide, kPatternSide, 2, 1, kTwoPlanes};
    }
    return SheetLayout{kPatternSide, kPatternSide, 2, 2, kTwoPlanes};
}

LimitFailure checkLimits(const SheetLayout& layout, int32_t patnum, int32_t offset)
{
    if (patnum <= 0) {
        return LimitFailure::none;
    }
    // 64-bit sums and products: no operand value can wrap past the bounds.
    const int64_t patterns = int64_t{patnum} * layout.tilesAcross * layout.tilesDown;
    // For 2x2 characters at offset 0, 65 need 260 patterns and pass; 66 need 264 and fail.
    if (offset < 0 || offset + patterns > kBankPatterns) {
        return LimitFailure::bankPatterns;
    }
    if (int64_t{patnum} * layout.tilesDown * layout.patternHeight > kSheetRows) {
        return LimitFailure::sheetRows;
    }
    return LimitFailure::none;
}

int32_t largestPatnum(const SheetLayout& layout, int32_t offset)
{
    if (offset < 0 || offset >= kBankPatterns) {
        return 0;
    }
    // Both divisions round down, to whole characters. For 2x1 at offset 0, the bank allows 262 / 2
    // = 131 and the sheet 2048 / 8 = 256, so 131 is returned.
    const int32_t inBank = (kBankPatterns - offset) / (layout.tilesAcross * layout.tilesDown);
    const int32_t onSheet = kSheetRows / (layout.tilesDown * layout.patternHeight);
    return inBank < onSheet ? inBank : onSheet;
}

const char* limitMessage(LimitFailure failure)
{
    switch (failure) {
    case LimitFailure::bankPatterns:
        return "offset and patnum reach outside patterns 0..261";
    case LimitFailure::sheetRows:
        return "patnum exceeds the 2048 rows of the sheet";
    case LimitFailure::none:
        break;
    }
    return nullptr;
}
