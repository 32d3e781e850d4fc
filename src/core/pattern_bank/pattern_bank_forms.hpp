#pragma once

// The forms loading and the reduction take on different processors, each
// the whole stage on its own, so that the tests can hold every one of them
// to the plain reference wherever they run. loadPatterns and reduceColours
// use the fastest form the processor has.

#include "core/pattern_bank/pattern_bank.hpp"

// loadPatterns a row of eight cells at a time, through a table: any
// processor.
void loadPatternRows(PatternBank& bank, PatternFileBytes patterns);

// loadPatterns sixteen rows at a time with SSE2, or with WebAssembly's
// SIMD. False, doing nothing, where the build has neither.
bool loadPatternVectors(PatternBank& bank, PatternFileBytes patterns);

// reduceColours sixteen cells at a time from the colour bits: any
// processor.
void reduceColourBits(PatternBank& bank);

// reduceColours sixteen cells at a time through SSSE3 byte shuffles, or
// WebAssembly's swizzle. False, doing nothing, where the processor or the
// build has neither.
bool reduceColourShuffles(PatternBank& bank);
