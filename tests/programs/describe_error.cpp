// Prints the files layer's text for an error number, so that the program
// tests of a Windows build know the reasons Wine gives.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    fputs(describeFileError(atoi(argv[1])), stdout);
    return 0;
}
