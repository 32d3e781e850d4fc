#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says, or when
# clang-tidy (.clang-tidy) finds anything in the sources or the tests, and
# when it finds no file to check: the files are the ones git tracks, so this
# runs in a git clone (git must work there: for root in another user's
# clone, git refuses until that clone is marked safe.directory).
# Needs the compile commands of the dev build (made with cmake --preset dev
# when missing). clang-tidy runs on CLANG_TIDY_JOBS files at once (2).
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "check-style: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR
cd "$(dirname "$0")/.."

fail() { echo "check-style: $*" >&2; exit 1; }

# Tracked files whose names match the patterns; fails when git does.
tracked() {
  local list
  list=$(git ls-files -- "$@") || fail "git ls-files failed, so there is nothing to check"
  [ -n "$list" ] || fail "git tracks no file matching $*"
  printf '%s\n' "$list"
}

list=$(tracked '*.cpp' '*.hpp')
mapfile -t files <<<"$list"
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"

[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
# The fuzz target is built by clang++ in its own preset, with -Werror. The
# Windows sources and the tests of the Windows build are not in the dev
# build; they are checked below.
windows_only='_windows(_[a-z]+)?\.cpp$|^tests/programs/(describe_error|windows_helper|windows_cli_test|windows_outfile_test)\.cpp$'
sources=$(tracked 'src/*.cpp' 'tests/*.cpp')
units=()
windows=()
patterns=()
while read -r unit; do
  case $unit in tests/fuzz/*) continue ;; esac
  if [[ $unit =~ $windows_only ]]; then
    case $unit in
      tests/programs/windows_cli_test.cpp | tests/programs/windows_outfile_test.cpp) ;;
      *) windows+=("$unit") ;;
    esac
    continue
  fi
  # run-clang-tidy takes the units from the compile commands; one missing
  # there would be skipped without a word.
  grep -qF "\"file\": \"$PWD/$unit\"" build/dev/compile_commands.json ||
    fail "$unit is not in build/dev/compile_commands.json"
  units+=("$unit")
  patterns+=("^$(printf '%s' "$PWD/$unit" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$")
done <<<"$sources"
[ ${#units[@]} -gt 0 ] || fail "no source file to run clang-tidy on"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Shows what clang-tidy wrote to $log: its findings and errors, without
# colours (run-clang-tidy 14 always asks for them), the command line of
# each file, and the counts of warnings that the checks' own filters then
# drop.
show_findings() {
  sed -i 's/\x1b\[[0-9;]*m//g' "$log"
  grep -Ev -e '--use-color' -e '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' \
    -e '^Suppressed [0-9]+ warnings' -e '^Use -header-filter=' "$log" >&2 || true
}
# tidy WHAT COMMAND...: runs clang-tidy as COMMAND, shows its findings,
# and fails naming WHAT when it found any or could not run.
tidy() {
  local what=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  show_findings
  [ "$status" = 0 ] || fail "clang-tidy found problems in $what (status $status)"
}

tidy "the sources and tests" run-clang-tidy -clang-tidy-binary "$(command -v clang-tidy)" \
  -p build/dev -quiet -j "${CLANG_TIDY_JOBS:-2}" "${patterns[@]}"
echo "clang-tidy: ${#units[@]} files clean"

# The harness of the Windows build's program tests runs here.
tidy tests/programs/windows_cli_test.cpp clang-tidy --quiet tests/programs/windows_cli_test.cpp -- \
  -std=c++20 -Isrc -Itests -DGLYPHARO_BINARY='"glypharo.exe"' -DGLYPHARO_LINUX_BINARY='"glypharo"' \
  -DGLYPHARO_DESCRIBE_ERROR='"glypharo_describe_error.exe"' -DGLYPHARO_SAMPLE='"sample.pat"'
tidy tests/programs/windows_outfile_test.cpp clang-tidy --quiet tests/programs/windows_outfile_test.cpp -- \
  -std=c++20 -Isrc -Itests -DGLYPHARO_BINARY='"glypharo.exe"' \
  -DGLYPHARO_DESCRIBE_ERROR='"glypharo_describe_error.exe"' -DGLYPHARO_WINDOWS_HELPER='"windows_helper.exe"'
# The Windows sources, for the MinGW-w64 target with its compiler's headers.
mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  mapfile -t system < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/p' | sed -n 's/^ //p' | grep '/c++')
  flags=(--target=x86_64-w64-mingw32 -std=c++20 -Isrc -Itests -municode -D_GLIBCXX_HAS_GTHREADS
         -isystem /usr/src/googletest/googletest/include)
  for dir in "${system[@]}"; do flags+=(-isystem "$dir"); done
  tidy "the Windows sources" clang-tidy --quiet "${windows[@]}" -- "${flags[@]}"
  echo "clang-tidy: $((${#windows[@]} + 2)) files of the Windows build clean"
else
  echo "clang-tidy: $mingw missing, the Windows sources were not checked"
fi
