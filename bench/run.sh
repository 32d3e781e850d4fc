#!/usr/bin/env bash
# The benchmark: builds the release program (static PIE), the floor program
# and the timing driver (bench preset), and the dynamically linked program
# (bench-dynamic preset), then prints every whole-run figure against the
# floor and cat, checks the goals, and runs the stage benchmark.
#   bench/run.sh [--rounds N]     (needs valgrind and libbenchmark-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset bench-dynamic >/dev/null
cmake --build --preset bench-dynamic >/dev/null
status=0
python3 bench/bench.py build/bench build/bench-dynamic "$@" || status=$?
echo
build/bench/glypharo_stages_bench --benchmark_min_time=0.2
exit "$status"
