// The physical floor of a conversion: what any program that does a run's
// input and output must do, and nothing else. It opens infile and reads its
// 6144 bytes with one read, writes `length` bytes with one write to a new
// temporary file beside outfile and renames that over outfile. Built like
// the release program (a static PIE at -O2), so that both pay the same
// start-up.
//   glypharo_floor infile outfile length
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

unsigned char input[6144];
unsigned char output[33654];
char temporary[4200];

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    const long length = strtol(argv[3], nullptr, 10);
    if (length < 0 || length > static_cast<long>(sizeof output)) {
        return 2;
    }
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0 || read(in, input, sizeof input) < 0) {
        return 1;
    }
    close(in);
    // The output depends on the input, as a conversion's does.
    output[0] = input[0];
    const char* slash = strrchr(argv[2], '/');
    const char* base = slash != nullptr ? slash + 1 : argv[2];
    const size_t directory = static_cast<size_t>(base - argv[2]);
    const size_t name = strlen(base);
    if (directory + name + 9 > sizeof temporary) {
        return 2;
    }
    memcpy(temporary, argv[2], directory);
    temporary[directory] = '.';
    memcpy(temporary + directory + 1, base, name);
    memcpy(temporary + directory + 1 + name, ".XXXXXX", 8);
    const int out = mkostemp(temporary, O_CLOEXEC);
    if (out < 0) {
        return 1;
    }
    if (write(out, output, static_cast<size_t>(length)) != length || close(out) != 0 ||
        rename(temporary, argv[2]) != 0) {
        unlink(temporary);
        return 1;
    }
    return 0;
}
