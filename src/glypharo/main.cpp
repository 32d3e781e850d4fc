#include "glypharo/run.hpp"
#include "platform/platform.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
{
    return runWithWideArguments(argc, argv, runGlypharo);
}
#else
int main(int argc, char** argv)
{
    return runWithArguments(argc, argv, runGlypharo);
}
#endif
