#!/usr/bin/env bash
# Builds fuzz_convert, replays the committed seed corpus, then fuzzes for a
# bounded time with a fixed seed. New inputs and any crash go to a scratch
# folder (the first argument, or a new temporary one), never into the
# committed corpus.
#   tests/fuzz/run-fuzz.sh [scratch-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=${1:-$(mktemp -d)}
seconds=${2:-60}
mkdir -p "$scratch/corpus"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

fuzzer=build/fuzz/fuzz_convert
echo "replaying tests/fuzz/corpus"
"$fuzzer" -runs=0 tests/fuzz/corpus
echo "fuzzing for ${seconds}s, new inputs in $scratch/corpus"
"$fuzzer" -seed=1 -max_total_time="$seconds" -print_final_stats=1 -max_len=7000 \
  -artifact_prefix="$scratch/" "$scratch/corpus" tests/fuzz/corpus 2>&1 | tee "$scratch/fuzz.log" | tail -n 20
