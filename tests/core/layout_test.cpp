/*
 * Checks which layout a size code gives and which patnum and offset that layout allows. The limit
 * tests build their layouts with layoutForSize, so a wrong row of the size table shows up there
 * too. The last test plays largestPatnum against checkLimits, then pins four results worked out by
 * hand, which would catch both functions drifting together.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/layout.hpp"

namespace {

struct SizeCase {
    int32_t size;
    int32_t across;
    int32_t down;
    int32_t planeCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase; without it a failure shows the case as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << "size " << c.size;
}

class LayoutForSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(LayoutForSizeTest, TakesTheRowOfTheSizeTable)
{
    const SheetLayout layout = layoutForSize(GetParam().size);
    EXPECT_EQ(layout.patternWidth, 8);
    EXPECT_EQ(layout.patternHeight, 8);
    EXPECT_EQ(layout.tilesAcross, GetParam().across);
    EXPECT_EQ(layout.tilesDown, GetParam().down);
    EXPECT_EQ(layout.planeCode, GetParam().planeCode);
}

// Codes 0, 1 and 2 have rows of their own; 3 and the other codes tried here, negative ones
// included, share the 2x2 row with two planes.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutForSizeTest,
                         testing::Values(SizeCase{0, 1, 1, 1}, SizeCase{1, 1, 1, 3},
                                         SizeCase{2, 2, 1, 3}, SizeCase{3, 2, 2, 3},
                                         SizeCase{4, 2, 2, 3}, SizeCase{99, 2, 2, 3},
                                         SizeCase{-1, 2, 2, 3}, SizeCase{INT32_MIN, 2, 2, 3},
                                         SizeCase{INT32_MAX, 2, 2, 3}));

using Limit = LimitFailure;

struct LimitCase {
    int32_t size;
    int32_t patnum;
    int32_t offset;
    // When both limits are broken the bank is the one reported, as for size 0 with patnum
    // INT32_MAX.
    Limit limit;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << "size " << c.size << " patnum " << c.patnum << " offset " << c.offset;
}

class CheckLimitsTest : public testing::TestWithParam<LimitCase> {};

TEST_P(CheckLimitsTest, RefusesWhatLeavesTheBankOrTheSheet)
{
    const LimitCase& c = GetParam();
    EXPECT_EQ(checkLimits(layoutForSize(c.size), c.patnum, c.offset), c.limit);
}

// A run fits the bank while offset + across * down * patnum is at most 262: 65 characters of 2x2
// from offset 2 end at 2 + 260 = 262, and from offset 3 at 263. 1073741824 * 4 is 2^32, which 32
// bits would turn into 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckLimitsTest,
    testing::Values(
        // patnum <= 0 is never checked, whatever the offset.
        LimitCase{0, 0, -5, Limit::none}, LimitCase{3, -1, 1000, Limit::none},
        LimitCase{3, INT32_MIN, INT32_MIN, Limit::none},
        // 1x1: the sheet binds for offsets up to 6, the bank above.
        LimitCase{0, 256, 0, Limit::none}, LimitCase{0, 257, 0, Limit::sheetRows},
        LimitCase{1, 256, 6, Limit::none}, LimitCase{1, 257, 5, Limit::sheetRows},
        LimitCase{0, 6, 256, Limit::none}, LimitCase{0, 7, 256, Limit::bankPatterns},
        LimitCase{0, 1, 261, Limit::none}, LimitCase{0, 1, 262, Limit::bankPatterns},
        LimitCase{0, 1, -1, Limit::bankPatterns}, LimitCase{0, 256, 7, Limit::bankPatterns},
        // 2x1: at most 131 characters.
        LimitCase{2, 131, 0, Limit::none}, LimitCase{2, 132, 0, Limit::bankPatterns},
        LimitCase{2, 3, 256, Limit::none}, LimitCase{2, 3, 257, Limit::bankPatterns},
        // 2x2: at most 65 characters.
        LimitCase{3, 65, 0, Limit::none}, LimitCase{3, 65, 2, Limit::none},
        LimitCase{3, 65, 3, Limit::bankPatterns}, LimitCase{3, 1, 256, Limit::none},
        LimitCase{3, 2, 256, Limit::bankPatterns}, LimitCase{-7, 2, 254, Limit::none},
        // Values whose 32-bit products or sums would wrap into range.
        LimitCase{3, 1073741824, 0, Limit::bankPatterns},
        LimitCase{3, INT32_MAX, 0, Limit::bankPatterns},
        LimitCase{0, INT32_MAX, 0, Limit::bankPatterns},
        LimitCase{0, 1, INT32_MAX, Limit::bankPatterns},
        LimitCase{0, INT32_MAX, INT32_MIN, Limit::bankPatterns},
        LimitCase{0, 1, INT32_MIN, Limit::bankPatterns}));

// What would fit is the last patnum the limits let through, for every size
// row and every offset in and around the bank.
TEST(LargestPatnum, IsTheLastPatnumWithinTheLimits)
{
    for (const int32_t size : {0, 1, 2, 3}) {
        const SheetLayout layout = layoutForSize(size);
        for (int32_t offset = -2; offset <= kBankPatterns + 1; ++offset) {
            const int32_t largest = largestPatnum(layout, offset);
            ASSERT_GE(largest, 0);
            // Patnum 0 passes at every offset, so checking it would prove nothing.
            if (largest > 0) {
                EXPECT_EQ(checkLimits(layout, largest, offset), Limit::none)
                    << "size " << size << " offset " << offset;
            }
            // With largest 0 this tries a single character, which must be refused, as at offsets
            // -1 and 262.
            EXPECT_NE(checkLimits(layout, largest + 1, offset), Limit::none)
                << "size " << size << " offset " << offset;
        }
    }
    // The sheet decides here, as 262 patterns remain; the next two come from 262 / 2 and (262 - 2)
    // / 4. At offset 261 one pattern is left where 2x2 needs four.
    EXPECT_EQ(largestPatnum(layoutForSize(0), 0), 256);
    EXPECT_EQ(largestPatnum(layoutForSize(2), 0), 131);
    EXPECT_EQ(largestPatnum(layoutForSize(3), 2), 65);
    EXPECT_EQ(largestPatnum(layoutForSize(3), 261), 0);
}

}  // namespace
