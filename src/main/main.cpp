/*
 * Prepares the process, then runs glypharo.
 */
#include "main/run.hpp"

int main(int argc, char** argv)
{
    if (!prepareProcess()) {
        return 1;
    }
    // Drops the program name, so infile is operands[0].
    return runGlypharo(argc - 1, argv + 1);
}
