#pragma once

// The whole run of glypharo-png on the operands after the program name:
// "export infile picture.png", "import picture.png outfile", --help or
// --version. Returns the exit status; messages go to standard error.
int runGlypharoPng(int operandCount, char* const* operands);
