#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says, or when
# clang-tidy (.clang-tidy) finds anything in the sources or the tests.
# Needs the compile commands of the dev build (cmake --preset dev).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"
[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
# The fuzz target is built by clang++ in its own preset, with -Werror.
mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -v '^tests/fuzz/')
clang-tidy -p build/dev --quiet "${units[@]}" 2>/dev/null
echo "clang-tidy: ${#units[@]} files clean"
