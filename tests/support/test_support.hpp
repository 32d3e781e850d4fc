#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// count pseudo-random bytes, the same for the same seed.
inline Bytes randomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The built-in patterns as row bytes, column 0 in bit 7: down arrow, up
// arrow, right arrow, left arrow, four dots, heart.
inline constexpr uint8_t kBuiltinRows[6][8] = {
    {0x38, 0x38, 0x38, 0xFE, 0x7C, 0x38, 0x10, 0x00},
    {0x10, 0x38, 0x7C, 0xFE, 0x38, 0x38, 0x38, 0x00},
    {0x10, 0x18, 0xFC, 0xFE, 0xFC, 0x18, 0x10, 0x00},
    {0x10, 0x30, 0x7E, 0xFE, 0x7E, 0x30, 0x10, 0x00},
    {0x00, 0x44, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00},
    {0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00},
};

// The built-ins' row bytes one after the other, as one plane shows them.
inline Bytes builtinRowBytes()
{
    Bytes bytes;
    for (const auto& pattern : kBuiltinRows)
        bytes.insert(bytes.end(), std::begin(pattern), std::end(pattern));
    return bytes;
}

// The 16 palette entries of every BMP picture, blue, green, red and a zero
// byte each, as hexBytes reads them.
inline constexpr const char* kBmpPaletteHex = "00 00 00 00  FF 00 AC 00  00 AC FF 00  AC 00 FF 00"
                                              "AC FF 00 00  FF AC 00 00  00 FF AC 00  AC AC AC 00"
                                              "00 00 00 00  FF 00 00 00  00 00 FF 00  FF 00 FF 00"
                                              "00 FF 00 00  FF FF 00 00  00 FF FF 00  FF FF FF 00";

// A pattern file under construction: 6144 bytes, all colour 0.
struct PatternFile {
    Bytes bytes = Bytes(6144, 0);

    // Gives pixel (x, y) of pattern p (0..255) the colour 0..7.
    void setPixel(int p, int x, int y, int colour)
    {
        for (int plane = 0; plane < 3; ++plane) {
            const int index = plane * 2048 + 8 * p + y;
            uint8_t& row = bytes[static_cast<size_t>(index)];
            const auto mask = static_cast<uint8_t>(0x80 >> x);
            row = static_cast<uint8_t>((colour >> plane & 1) != 0 ? row | mask : row & ~mask);
        }
    }

    void fillPattern(int p, int colour)
    {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                setPixel(p, x, y, colour);
            }
        }
    }
};

// The first 6144 bytes of a file as a run hands them to loading: every byte
// the file does not have is 0xFF.
inline Bytes patternBytes(const Bytes& file)
{
    Bytes bytes(file.begin(),
                file.begin() + static_cast<ptrdiff_t>(std::min<size_t>(file.size(), 6144)));
    bytes.resize(6144, 0xFF);
    return bytes;
}

// Bytes written as pairs of hex digits; white space may stand between the
// bytes. Any other character, or a digit without its pair, fails the test.
inline Bytes hexBytes(const std::string& hex)
{
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char ch : hex) {
        int d = -1;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch == ' ' || ch == '\t' || ch == '\n') {
            if (digits != 0)
                ADD_FAILURE() << "hexBytes: a lone digit in \"" << hex << '"';
            continue;
        } else {
            ADD_FAILURE() << "hexBytes: '" << ch << "' is no hex digit in \"" << hex << '"';
            continue;
        }
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    if (digits != 0)
        ADD_FAILURE() << "hexBytes: an odd last digit in \"" << hex << '"';
    return out;
}

// Storage of its own for each test: the bank and the sheet are too large for
// the stack of a test thread, and a shared static would hand two callers one
// object.
template <typename T> std::unique_ptr<T> fresh()
{
    return std::make_unique<T>();
}
