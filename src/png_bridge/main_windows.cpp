// The Windows entry point of glypharo-png: wmain (linked with -municode)
// receives the command line in UTF-16, so a file name in any language
// arrives whole.
#include "main/windows_entry.hpp"
#include "png_bridge/bridge_run.hpp"

int wmain(int argc, wchar_t** argv)
{
    return runWithWideArguments(argc, argv, runGlypharoPng);
}
