#pragma once

// The whole run of glypharo on the operands after the program name;
// returns the exit status. Messages go to standard error; standard output
// carries only --help and --version (and outfile, where outfile names it).
int runGlypharo(int operandCount, char* const* operands);
