// The Windows entry point of glypharo: wmain (linked with -municode)
// receives the command line in UTF-16, so a file name in any language
// arrives whole.
#include "main/run.hpp"
#include "main/windows_entry.hpp"

int wmain(int argc, wchar_t** argv)
{
    return runWithWideArguments(argc, argv, runGlypharo);
}
