#pragma once

// The whole run of glypharo-png on the operands after the program name:
// "export [--scale N] infile picture.png", "import [--by-index]
// picture.png outfile", "palette name", --help or --version, the options
// anywhere among the operands. Returns the exit status; messages go to
// standard error.
int runGlypharoPng(int operandCount, char* const* operands);
