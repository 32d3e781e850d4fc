#!/usr/bin/env bash
# Checks what users install: `cmake --install` into a scratch prefix, then
# the Debian package made by `cpack -G DEB`. With --system (CI, as root) the
# package is also installed with dpkg -i, run from PATH, its manual page
# looked up with man, and removed again.
#   tests/package_check.sh [--system]
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package check: $*" >&2; exit 1; }

cmake --workflow --preset package >/dev/null
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
[ "$installed" = $'./bin/glypharo\n./bin/glypharo-png\n./share/man/man1/glypharo-png.1\n./share/man/man1/glypharo.1' ] ||
  fail "cmake --install gave: $installed"
"$prefix/bin/glypharo" examples/sample.pat "$prefix/out.bmp" 3 1 16 -b
[ "$(stat -c %s "$prefix/out.bmp")" = 630 ] || fail "installed glypharo wrote a wrong picture"
"$prefix/bin/glypharo-png" export examples/sample.pat "$prefix/sample.png"
"$prefix/bin/glypharo-png" import "$prefix/sample.png" "$prefix/sample.pat"
cmp -s examples/sample.pat "$prefix/sample.pat" || fail "installed glypharo-png does not round-trip the sample"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=build/release/glypharo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
for field in Package:glypharo "Version:$version" Section:graphics; do
  [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "field ${field%%:*} is not ${field#*:}"
done
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || fail "no maintainer address"
dpkg-deb -f "$deb" Description | grep -q . || fail "no description"
# The release glypharo is a static PIE, so dpkg-shlibdeps finds no shared
# library of its own; glypharo-png links libpng dynamically, which the
# package must depend on. Linked dynamically, glypharo needs libc6.
file -L "$prefix/bin/glypharo" | grep -q 'static-pie linked' || fail "release glypharo is not a static PIE"
file -L "$prefix/bin/glypharo-png" | grep -q 'dynamically linked' || fail "glypharo-png is not dynamic"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libpng16-16* ]] || fail "package does not depend on libpng: $depends"
dynamic=$(mktemp -d)
cmake -S . -B "$dynamic" -DCMAKE_BUILD_TYPE=Release -DGLYPHARO_TESTS=OFF -DGLYPHARO_STATIC=OFF >/dev/null
cmake --build "$dynamic" --target glypharo glypharo-png >/dev/null
(cd "$dynamic" && cpack -G DEB >/dev/null 2>&1)
dpkg-deb -f "$dynamic"/glypharo_*.deb Depends | grep -q '^libc6' ||
  fail "dynamic package has no computed dependency on libc6"
echo "cmake --install and $deb look right (a dynamic build depends on $(dpkg-deb -f "$dynamic"/glypharo_*.deb Depends))"

if [ "${1:-}" = --system ]; then
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -r glypharo >/dev/null' EXIT
  [ "$(command -v glypharo)" = /usr/bin/glypharo ] || fail "glypharo is not on PATH"
  status=0
  usage=$(glypharo 2>&1) || status=$?
  [ "$status" = 1 ] && [ "${usage%%$'\n'*}" = "Usage: glypharo infile outfile size patnum offset [-b]" ] ||
    fail "installed glypharo does not answer with its usage"
  [ "$(man -w glypharo)" = /usr/share/man/man1/glypharo.1 ] || fail "man does not find glypharo(1)"
  [ "$(command -v glypharo-png)" = /usr/bin/glypharo-png ] || fail "glypharo-png is not on PATH"
  [ "$(man -w glypharo-png)" = /usr/share/man/man1/glypharo-png.1 ] || fail "man does not find glypharo-png(1)"
  MANWIDTH=80 man glypharo 2>/dev/null | grep -q '^DIAGNOSTICS' || fail "man glypharo shows no DIAGNOSTICS"
  echo "dpkg -i installed a working glypharo and its manual page"
fi
