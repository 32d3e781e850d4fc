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
# The fuzz target is built by clang++ in its own preset, with -Werror. The
# Windows sources and the tests of the Windows build are not in the dev
# build; they are checked below.
windows_only='_windows(_test)?\.cpp$|^tests/(describe_error|windows_cli_test)\.cpp$'
mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -v '^tests/fuzz/' | grep -Ev "$windows_only")
clang-tidy -p build/dev --quiet "${units[@]}" 2>/dev/null
echo "clang-tidy: ${#units[@]} files clean"

# The harness of the Windows build's program tests runs here.
clang-tidy --quiet tests/windows_cli_test.cpp -- -std=c++20 -Isrc -Itests \
  -DGLYPHARO_BINARY='"glypharo.exe"' -DGLYPHARO_LINUX_BINARY='"glypharo"' \
  -DGLYPHARO_DESCRIBE_ERROR='"glypharo_describe_error.exe"' -DGLYPHARO_SAMPLE='"sample.pat"' 2>/dev/null
# The Windows sources, for the MinGW-w64 target with its compiler's headers.
mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  mapfile -t windows < <(git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -E "$windows_only" | grep -v windows_cli_test)
  mapfile -t system < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/p' | sed -n 's/^ //p' | grep '/c++')
  flags=(--target=x86_64-w64-mingw32 -std=c++20 -Isrc -municode -D_GLIBCXX_HAS_GTHREADS
         -isystem /usr/src/googletest/googletest/include)
  for dir in "${system[@]}"; do flags+=(-isystem "$dir"); done
  clang-tidy --quiet "${windows[@]}" -- "${flags[@]}" 2>/dev/null
  echo "clang-tidy: $((${#windows[@]} + 1)) files of the Windows build clean"
else
  echo "clang-tidy: $mingw missing, the Windows sources were not checked"
fi
