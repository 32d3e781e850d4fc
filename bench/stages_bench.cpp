// Where the time of one run goes: each stage of the conversion on its own,
// on the bundled sample (or the file named by GLYPHARO_BENCH_INPUT).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/conversion.hpp"
#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer.hpp"

namespace {

// The stages share these three. reducedBank is the ready input of the layout and writer stages.
// Each stage prepares what it reads itself, so that running a selection of the benchmarks, or
// another order, does not change its input.
PatternBank bank;
TileSheet sheet;
PatternBank reducedBank;

const char* inputPath()
{
    const char* path = getenv("GLYPHARO_BENCH_INPUT");
    return path != nullptr ? path : GLYPHARO_SAMPLE;
}

// The input's first 6144 bytes, 0xFF for any it does not have, as a run
// hands them to loading.
const uint8_t* patternBytes()
{
    static uint8_t bytes[kPatternFileBytes];
    // Only the first call reads the file. loadPatternsStage asks for the bytes inside its timed
    // loop, where later calls cost no more than this test.
    static bool read = false;
    if (!read) {
        std::ifstream f(inputPath(), std::ios::binary);
        if (!f) {
            perror(inputPath());
            exit(1);
        }
        std::vector<char> file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        for (size_t i = 0; i < kPatternFileBytes; ++i) {
            // A file of 6000 bytes fills bytes 0 to 5999, and 6000 to 6143 become 0xFF.
            bytes[i] = i < file.size() ? static_cast<uint8_t>(file[i]) : 0xFF;
        }
        read = true;
    }
    return bytes;
}

PatternFileBytes patterns()
{
    return PatternFileBytes(patternBytes(), kPatternFileBytes);
}

void prepareReducedBank()
{
    resetBank(reducedBank);
    loadPatterns(reducedBank, patterns());
    reduceColours(reducedBank);
}

void resetSheetStage(benchmark::State& state)
{
    for (auto _ : state) {
        resetSheet(sheet);
        // Makes the compiler treat the writes to memory as seen, so that it cannot drop the work
        // as unused.
        benchmark::ClobberMemory();
    }
}

void resetBankStage(benchmark::State& state)
{
    for (auto _ : state) {
        resetBank(bank);
        benchmark::ClobberMemory();
    }
}

void loadPatternsStage(benchmark::State& state)
{
    for (auto _ : state) {
        // Loading starts from a freshly reset bank, as in a run, so the time of this stage
        // includes a reset; resetBankStage shows how much that is.
        resetBank(bank);
        loadPatterns(bank, patterns());
        benchmark::ClobberMemory();
    }
}

void reduceColoursStage(benchmark::State& state)
{
    resetBank(bank);
    loadPatterns(bank, patterns());
    // reduceColours changes the bank in place, so each iteration starts again from this unreduced
    // copy, put back while the clock is stopped.
    static PatternBank loaded;
    loaded = bank;
    for (auto _ : state) {
        state.PauseTiming();
        bank = loaded;
        state.ResumeTiming();
        reduceColours(bank);
        benchmark::ClobberMemory();
    }
}

// Arguments: size code, patnum.
void layoutCharactersStage(benchmark::State& state)
{
    prepareReducedBank();
    const SheetLayout layout = layoutForSize(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        layoutCharacters(sheet, reducedBank, layout, static_cast<int32_t>(state.range(1)), 0);
        benchmark::ClobberMemory();
    }
}

template <size_t (*Writer)(const TileSheet&, const SheetLayout&, int32_t, std::span<uint8_t>)>
void writerStage(benchmark::State& state)
{
    prepareReducedBank();
    const SheetLayout layout = layoutForSize(static_cast<int32_t>(state.range(0)));
    const auto patnum = static_cast<int32_t>(state.range(1));
    resetSheet(sheet);
    layoutCharacters(sheet, reducedBank, layout, patnum, 0);
    static uint8_t out[kMaxOutputBytes];
    for (auto _ : state) {
        // Keeps the returned length alive, since nothing else uses it.
        benchmark::DoNotOptimize(
            Writer(sheet, layout, patnum, std::span<uint8_t>(out, kMaxOutputBytes)));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(resetSheetStage);
BENCHMARK(resetBankStage);
BENCHMARK(loadPatternsStage);
BENCHMARK(reduceColoursStage);
// Each patnum is the largest for its shape at offset 0: 65 x 4 = 260 and 131 x 2 = 262 of the
// bank's 262 patterns, and 256 x 8 = 2048 rows of the sheet.
BENCHMARK(layoutCharactersStage)->Args({3, 65})->Args({0, 256})->Args({2, 131});
BENCHMARK(writerStage<writePlanarPatterns>)
    ->Name("writePlanarPatterns")
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({2, 131})
    ->Args({3, 65});
BENCHMARK(writerStage<writeBmpSheet>)->Name("writeBmpSheet")->Args({0, 256})->Args({3, 65});

BENCHMARK_MAIN();
