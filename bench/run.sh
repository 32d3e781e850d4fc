#!/usr/bin/env bash
# The benchmark: builds the release program (static PIE), the floor program
# and the timing driver (bench preset), and the program linked dynamically
# as a distribution builds it (build/bench-dynamic), then prints every whole-run figure against the
# floor and cat, checks the goals, and runs the stage benchmark.
#   bench/run.sh [--rounds N]     (needs valgrind and libbenchmark-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset bench -B build/bench-dynamic -DGLYPHARO_STATIC=OFF >/dev/null
cmake --build build/bench-dynamic --target glypharo -j 2 >/dev/null
status=0
python3 bench/bench.py build/bench build/bench-dynamic "$@" || status=$?
echo
python3 bench/png_bench.py build/bench "$@" || status=$?
echo
build/bench/glypharo_stages_bench --benchmark_min_time=0.2
exit "$status"
