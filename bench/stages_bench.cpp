// Where the time of one run goes: each stage of the conversion on its own,
// on the bundled sample (or the file named by GLYPHARO_BENCH_INPUT).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "main/run.hpp"
#include "writers/bmp_writer.hpp"
#include "writers/planar_writer.hpp"

namespace {

PatternBank bank;
TileSheet sheet;
PatternBank reducedBank;

const char* inputPath()
{
    const char* path = getenv("GLYPHARO_BENCH_INPUT");
    return path != nullptr ? path : GLYPHARO_SAMPLE;
}

FILE* openInput()
{
    FILE* in = fopen(inputPath(), "rb");
    if (in == nullptr) {
        perror(inputPath());
        exit(1);
    }
    return in;
}

void prepareReducedBank()
{
    FILE* in = openInput();
    resetBank(reducedBank);
    loadPatterns(reducedBank, in);
    fclose(in);
    reduceColours(reducedBank);
}

void resetSheetStage(benchmark::State& state)
{
    for (auto _ : state) {
        resetSheet(sheet);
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
    FILE* in = openInput();
    for (auto _ : state) {
        rewind(in);
        resetBank(bank);
        loadPatterns(bank, in);
        benchmark::ClobberMemory();
    }
    fclose(in);
}

void reduceColoursStage(benchmark::State& state)
{
    FILE* in = openInput();
    resetBank(bank);
    loadPatterns(bank, in);
    fclose(in);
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

template <void (*Writer)(const TileSheet&, const SheetLayout&, int32_t, FILE*)>
void writerStage(benchmark::State& state)
{
    prepareReducedBank();
    const SheetLayout layout = layoutForSize(static_cast<int32_t>(state.range(0)));
    const auto patnum = static_cast<int32_t>(state.range(1));
    resetSheet(sheet);
    layoutCharacters(sheet, reducedBank, layout, patnum, 0);
    FILE* out = fopen("/dev/null", "wb");
    for (auto _ : state) {
        Writer(sheet, layout, patnum, out);
        fflush(out);
    }
    fclose(out);
}

}  // namespace

BENCHMARK(resetSheetStage);
BENCHMARK(resetBankStage);
BENCHMARK(loadPatternsStage);
BENCHMARK(reduceColoursStage);
BENCHMARK(layoutCharactersStage)->Args({3, 65})->Args({0, 256})->Args({2, 131});
BENCHMARK(writerStage<writePlanarPatterns>)
    ->Name("writePlanarPatterns")
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({2, 131})
    ->Args({3, 65});
BENCHMARK(writerStage<writeBmpSheet>)->Name("writeBmpSheet")->Args({0, 256})->Args({3, 65});

BENCHMARK_MAIN();
