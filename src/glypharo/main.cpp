/*
 * Delegates the run to runProgram, passing runGlypharo as the callback.
 */
#include "glypharo/run.hpp"
#include "platform/platform.hpp"

int GLYPHARO_ENTRY_POINT(int argc, ArgumentChar** argv)
{
    return runProgram(argc, argv, runGlypharo);
}
