/*
 * Prepares the process, then runs glypharo-png on the arguments after the program's name.
 */
#include "png_bridge/bridge_run.hpp"

int main(int argc, char** argv)
{
    if (!prepareProcess()) {
        return 1;
    }
    return runGlypharoPng(argc - 1, argv + 1);
}
