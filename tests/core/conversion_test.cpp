#include <gtest/gtest.h>

#include "core/conversion.hpp"

namespace {

// What the conversion is given: the size code's layout, the numbers as
// parsed, and the format that -b chooses.
TEST(ConversionFor, TakesTheLayoutNumbersAndFormat)
{
    const Conversion a = conversionFor(2, 131, 5, false);
    EXPECT_EQ(a.layout.tilesAcross, 2);
    EXPECT_EQ(a.layout.tilesDown, 1);
    EXPECT_EQ(a.layout.planeCode, kTwoPlanes);
    EXPECT_EQ(a.patnum, 131);
    EXPECT_EQ(a.offset, 5);
    EXPECT_EQ(a.format, OutputFormat::planar);
    const Conversion b = conversionFor(0, -3, -4, true);
    EXPECT_EQ(b.layout.planeCode, kOnePlane);
    EXPECT_EQ(b.patnum, -3);
    EXPECT_EQ(b.offset, -4);
    EXPECT_EQ(b.format, OutputFormat::bmp);
}

}  // namespace
