#pragma once

// How the numbers of a run are read from their text: the same rule for
// the command line and for every other front-end, so that the same text
// means the same run everywhere.

#include <cstdint>

// Reads an optionally signed decimal after leading white space (codes 9..13
// and 32); the first non-digit ends it. Overflow wraps modulo 2^32; no
// digits give 0. Never fails.
int32_t parseDecimal(const char* text);
