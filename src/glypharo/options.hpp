#pragma once

// glypharo's operands: infile outfile size patnum offset [-b].

#include <cstdint>

#include "core/conversion.hpp"
#include "core/operands.hpp"

// The operands after parsing; set once before the conversion.
struct RunOptions {
    const char* infile;
    const char* outfile;
    int32_t size;
    int32_t patnum;
    int32_t offset;
    bool bmp;
};

// What the conversion of these operands reads: the size code's layout,
// patnum, offset, and the output format that bmp chooses.
Conversion conversionFor(const RunOptions& options);
