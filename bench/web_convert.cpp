// One conversion's time through the module's C interface, built for this
// machine: the sample loaded as the page loads it, then 1000 conversions
// of each case, the best of 25 rounds, in microseconds per conversion. The
// page is timed the same way (bench/web_bench.py), so that the two
// numbers compare the same core built natively and as WebAssembly.
//
//   glypharo_web_convert SAMPLE.pat
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "web/web_module.hpp"

namespace {

struct Case {
    const char* name;
    int size;
    int patnum;
    int offset;
    int bmp;
};

// The cases the page's timing takes too.
constexpr Case kCases[] = {
    {"16x16 planar, 65 characters", 3, 65, 0, 0},
    {"16x8 BMP, 131 characters", 2, 131, 0, 1},
    {"8x8 one plane, 256 characters", 0, 256, 0, 0},
};
constexpr int kConversions = 1000;
constexpr int kRounds = 25;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: glypharo_web_convert SAMPLE.pat\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    const size_t length = std::min<size_t>(file.size(), 6144);
    for (const Case& c : kCases) {
        double best = 1e30;
        long checksum = 0;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kConversions; ++i) {
                memcpy(glypharo_patterns(), file.data(), length);
                glypharo_pad_patterns(static_cast<uint32_t>(length));
                checksum += glypharo_convert(c.size, c.patnum, c.offset, c.bmp);
                checksum += glypharo_output()[i % 64];
            }
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kConversions);
        }
        printf("%s\t%.2f\t%ld\n", c.name, best, checksum);
    }
    return 0;
}
