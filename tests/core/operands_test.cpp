/*
 * Pins how operand text becomes a 32-bit number: leading white space, one optional sign, then
 * digits up to the first other character, with 0 when there are none. One test lists expected
 * values, the other compares parseDecimal with the reference reading.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/operands.hpp"
#include "support/reference_convert.hpp"

namespace {

struct DecimalCase {
    const char* text;
    int32_t value;
};

void PrintTo(const DecimalCase& c, std::ostream* os)
{
    *os << '"';
    for (const char* s = c.text; *s != '\0'; ++s) {
        // Without the cast, a platform with signed char would print byte 0xA0 as ffffffa0.
        const auto ch = static_cast<unsigned char>(*s);
        if (ch < 32 || ch > 126) {
            *os << "\\x" << std::hex << static_cast<int>(ch) << std::dec;
        } else {
            *os << *s;
        }
    }
    *os << '"';
}

class ParseDecimalTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimalTest, ReadsTheLeadingNumber)
{
    EXPECT_EQ(parseDecimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Large values keep their low 32 bits instead of saturating: 4294967298 is 2^32 + 2 and gives 2.
// The twenty nines exceed 64 bits too, so an accumulator that clamps would fail. The split
// literals keep the 5 out of the hex escape, which takes every hex digit that follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDecimalTest,
    testing::Values(DecimalCase{"0", 0}, DecimalCase{"42", 42}, DecimalCase{"+1", 1},
                    DecimalCase{"-1", -1}, DecimalCase{"", 0}, DecimalCase{"abc", 0},
                    DecimalCase{"-", 0}, DecimalCase{"+-3", 0}, DecimalCase{" 2", 2},
                    DecimalCase{"\t\n\v\f\r 7", 7}, DecimalCase{"2x", 2}, DecimalCase{"2 3", 2},
                    DecimalCase{"007", 7}, DecimalCase{"1e3", 1},
                    DecimalCase{"\xA0"
                                "5",
                                0},  // 160 is no white space
                    DecimalCase{"\x1F"
                                "5",
                                0},  // nor is 31
                    DecimalCase{"2147483647", INT32_MAX}, DecimalCase{"2147483648", INT32_MIN},
                    DecimalCase{"-2147483648", INT32_MIN}, DecimalCase{"4294967295", -1},
                    DecimalCase{"4294967296", 0}, DecimalCase{"4294967298", 2},
                    DecimalCase{"-4294967297", -1},
                    DecimalCase{"99999999999999999999", 1661992959}));

TEST(ParseDecimal, ReadsAsTheReferenceDoes)
{
    // An octal escape ends after three digits, so this 5 needs no split literal.
    for (const char* text : {"", "0", "7", "-7", "+7", " \t\n\v\f\r12", "12x", "--1", "+-1", "- 1",
                             "4294967296", "4294967297", "2147483648", "-2147483648",
                             "99999999999999999999", "\2055" /* 0x85, then 5 */, "1e3"}) {
        EXPECT_EQ(parseDecimal(text), reference::parseNumber(text)) << '"' << text << '"';
    }
}

}  // namespace
