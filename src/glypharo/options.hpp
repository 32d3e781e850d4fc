#pragma once

// glypharo's operands: infile outfile size patnum offset [-b].

#include <cstdint>

#include "core/conversion.hpp"

// The operands after parsing; set once before the conversion.
struct RunOptions {
    const char* infile;
    const char* outfile;
    int32_t size;
    int32_t patnum;
    int32_t offset;
    bool bmp;
};

// Reads an optionally signed decimal after leading white space (codes 9..13
// and 32); the first non-digit ends it. Overflow wraps modulo 2^32; no
// digits give 0. Never fails.
int32_t parseDecimal(const char* text);

// What the conversion of these operands reads: the size code's layout,
// patnum, offset, and the output format that bmp chooses.
Conversion conversionFor(const RunOptions& options);
