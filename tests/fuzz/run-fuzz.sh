#!/usr/bin/env bash
# Builds the fuzz targets, replays each committed seed corpus, then fuzzes
# each target for a bounded time with a fixed seed:
#   fuzz_convert  the core's bytes against the reference conversion
#   fuzz_cli      the whole command line on real files
#   fuzz_png_import  the PNG import on arbitrary bytes, through libpng
# New inputs and any crash go to a scratch folder (the first argument, or a
# new temporary one), never into the committed corpora.
#   tests/fuzz/run-fuzz.sh [scratch-dir] [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=${1:-$(mktemp -d)}
seconds=${2:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

fuzz() {
  local target=$1 seeds=$2
  local fuzzer=build/fuzz/$target
  mkdir -p "$scratch/$target"
  echo "$target: replaying $seeds"
  "$fuzzer" -runs=0 -artifact_prefix="$scratch/$target-" "$seeds"
  echo "$target: fuzzing for ${seconds}s, new inputs in $scratch/$target"
  "$fuzzer" -seed=1 -max_total_time="$seconds" -print_final_stats=1 -max_len=7000 \
    -artifact_prefix="$scratch/$target-" "$scratch/$target" "$seeds" >"$scratch/$target.log" 2>&1 \
    || { tail -n 40 "$scratch/$target.log"; exit 1; }
  tail -n 12 "$scratch/$target.log"
}

fuzz fuzz_convert tests/fuzz/corpus
fuzz fuzz_cli tests/fuzz/corpus-cli
fuzz fuzz_png_import tests/fuzz/png-corpus
