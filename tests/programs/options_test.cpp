#include <gtest/gtest.h>

#include "glypharo/options.hpp"

namespace {

// What the conversion is given: the size code's layout, the numbers as
// parsed, and the format that -b chooses.
TEST(ConversionFor, TakesTheLayoutNumbersAndFormat)
{
    const RunOptions planar{"in", "out", 2, 131, 5, false};
    const Conversion a = conversionFor(planar);
    EXPECT_EQ(a.layout.tilesAcross, 2);
    EXPECT_EQ(a.layout.tilesDown, 1);
    EXPECT_EQ(a.layout.planeCode, kTwoPlanes);
    EXPECT_EQ(a.patnum, 131);
    EXPECT_EQ(a.offset, 5);
    EXPECT_EQ(a.format, OutputFormat::planar);
    const RunOptions bmp{"in", "out", 0, -3, -4, true};
    const Conversion b = conversionFor(bmp);
    EXPECT_EQ(b.layout.planeCode, kOnePlane);
    EXPECT_EQ(b.patnum, -3);
    EXPECT_EQ(b.offset, -4);
    EXPECT_EQ(b.format, OutputFormat::bmp);
}

}  // namespace
