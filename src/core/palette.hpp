#pragma once

// The one 16-colour palette: the BMP writer stores it, and a pattern
// colour n is shown as its entry 8 + n wherever a picture shows colours.

#include <cstdint>

// The palette as 0xRRGGBB values; index = pen. Entries 8..15: 8 + n has
// blue for bit 0 of n, red for bit 1, green for bit 2.
inline constexpr int32_t BmpPalette[16] = {
    0x000000,  // pen 0: black
    0xAC00FF,  // pen 1
    0xFFAC00,  // pen 2
    0xFF00AC,  // pen 3
    0x00FFAC,  // no pen
    0x00ACFF,  // no pen
    0xACFF00,  // no pen
    0xACACAC,  // blank pen 7: grey
    0x000000,  // black
    0x0000FF,  // blue
    0xFF0000,  // red
    0xFF00FF,  // magenta
    0x00FF00,  // green
    0x00FFFF,  // cyan
    0xFFFF00,  // yellow
    0xFFFFFF,  // white
};

// The colours of a pattern file: three bits, bit n from plane n.
constexpr int32_t kPatternColours = 8;

// The pattern colours' names, in colour order, as palettes and the page
// name them.
inline constexpr const char* PatternColourNames[kPatternColours] = {
    "black", "blue", "red", "magenta", "green", "cyan", "yellow", "white"};

// Pattern colour 0..7 as 0xRRGGBB.
constexpr uint32_t patternColourRgb(int32_t colour)
{
    return static_cast<uint32_t>(BmpPalette[8 + colour]);
}
