#pragma once

#include <cstdint>

// The shape of one character and the form of the planar output, chosen once
// from the size code.
struct SheetLayout {
    int32_t patternWidth;   // pixels across one pattern: always 8
    int32_t patternHeight;  // pixel rows of one pattern: always 8
    int32_t tilesAcross;    // patterns side by side in one character: 1 or 2
    int32_t tilesDown;      // patterns one below the other: 1 or 2
    int32_t planeCode;      // 1: one plane per pattern row, 3: two planes
};
