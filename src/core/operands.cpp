/*
 * Scans decimal text once, forwards, into a 32-bit number.
 */
#include "core/operands.hpp"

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
        // Unsigned because signed overflow is undefined; 4294967297 gives 1.
        value = value * 10U + static_cast<uint32_t>(*s - '0');
        ++s;
    }
    if (negative) {
        // 2147483648 negates to itself, so -2147483648 reads exactly.
        value = 0U - value;
    }
    return static_cast<int32_t>(value);
}
