#!/usr/bin/env bash
# The benchmark: builds the release tool and the stage benchmark, then prints
# the whole-run figures against cat (instructions, wall time, peak memory)
# and the time of each stage.
#   bench/run.sh [--runs N]     (needs valgrind, hyperfine, time, libbenchmark-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
python3 bench/bench.py build/bench/glypharo examples/sample.pat "$@"
echo
build/bench/glypharo_stages_bench --benchmark_min_time=0.2
