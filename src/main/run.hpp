#pragma once

#include <cstdint>
#include <cstdio>

#include "main/sheet_layout.hpp"
#include "pattern_bank/pattern_bank.hpp"
#include "tile_sheet/tile_sheet.hpp"

// The operands after parsing; set once before the first stage.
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

// The row of the size table: 0 -> 8x8x1, 1 -> 8x8x3, 2 -> 16x8x3, any
// other value -> 16x16x3.
SheetLayout layoutForSize(int32_t size);

// Writes "name: <platform text for errno>\n", or just the text when name is
// empty. Serves for open, read and write failures alike.
void reportOpenFailure(const char* name);

// The message for operands that reach outside the bank or the sheet, or
// nullptr when patnum characters from pattern offset fit. patnum <= 0
// always fits.
const char* limitFailure(const SheetLayout& layout, int32_t patnum, int32_t offset);

// Stages 2 to 6 of a run on open streams: reset the sheet and the bank, load
// the pattern file from in, reduce the colours, lay out the characters and
// write them to out. Returns the errno of a failed read of in, 0 when the
// input read cleanly up to its end or past 6144 bytes.
int convertPatterns(const RunOptions& options, const SheetLayout& layout, PatternBank& bank,
                    TileSheet& sheet, FILE* in, FILE* out);

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were
// closed), so that no file the run opens can take one of their numbers and
// receive a message meant for standard error. Ignores SIGXFSZ, so that a
// write beyond the file-size limit fails with EFBIG and is reported instead
// of killing the process. False when /dev/null cannot be opened.
bool prepareProcess();

// The whole run on the operands after the program name; returns the exit
// status. Messages go to standard error; standard output is never written.
int runGlypharo(int operandCount, char* const* operands);
