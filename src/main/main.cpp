#include "main/run.hpp"

int main(int argc, char** argv)
{
    return runGlypharo(argc - 1, argv + 1);
}
