# Sourced by the Windows scripts (wine-run, wine-setup.sh, windows-check.sh):
# the project's Wine prefix and how Wine is started.
#
# - deps: the prefix of the Windows build's dependencies,
#   build/windows-deps of the source tree or $GLYPHARO_WINDOWS_DEPS.
# - WINEPREFIX (exported): the project's own prefix, deps/wineprefix or
#   $GLYPHARO_WINEPREFIX; the user's WINEPREFIX is not used.
# - norandom: the command that starts Wine without address randomization,
#   where the system lets a process turn it off (setarch -R), or nothing.
#   Wine without its preloader (Debian's wine64 has none) cannot reserve
#   the shared user data page at 0x7ffe0000 before the C library's heap:
#   with the heap placed at random within 1 GiB above the loader, about one
#   start in 4000 lands on that page and ends with status 1 and "failed to
#   map the shared user data". Without address randomization the heap
#   starts right above the loader, far below it, on every run.
wine_env_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps=$(realpath -m "${GLYPHARO_WINDOWS_DEPS:-$wine_env_here/../../build/windows-deps}")
WINEPREFIX=$(realpath -m "${GLYPHARO_WINEPREFIX:-$deps/wineprefix}")
export WINEPREFIX
norandom=()
if setarch -R true 2>/dev/null; then
  norandom=(setarch -R)
fi
