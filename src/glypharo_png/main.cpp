/*
 * Starts glypharo-png with runGlypharoPng as the callback; Windows enters through wmain for UTF-16
 * arguments.
 */
#include "glypharo_png/run.hpp"
#include "platform/platform.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
{
    return runWithWideArguments(argc, argv, runGlypharoPng);
}
#else
int main(int argc, char** argv)
{
    return runWithArguments(argc, argv, runGlypharoPng);
}
#endif
