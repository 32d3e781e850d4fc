#!/usr/bin/env bash
# Checks what users install, without touching the system or its packages:
# - `cmake --install` of the package build into a scratch prefix;
# - the Debian package of `cmake --workflow --preset package`: its control
#   fields, lintian with no error and no warning, and its files unpacked
#   with dpkg-deb -x into a scratch root, the programs run from there and
#   their manual pages read with man -l at 80 columns;
# - a plain configure and build (build/plain) with GoogleTest hidden, as on
#   a machine without the test packages: it skips the tests with a notice,
#   and its dynamically linked package depends on libc6.
# With --dpkg (CI, as root) the package is also installed with dpkg -i and
# removed again, in a throwaway root (dpkg --root), never the system's own.
# Every scratch folder is removed on exit.
#   tests/programs/package_check.sh [--dpkg]
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "package check: $*" >&2; exit 1; }
mode=${1:-}
[ -z "$mode" ] || [ "$mode" = --dpkg ] || fail "usage: tests/programs/package_check.sh [--dpkg]"
command -v lintian >/dev/null || fail "lintian is not installed (Debian's lintian)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The programs of the package, each with its manual page in section 1, and
# the page as one file, which the web preset makes first.
page=build/web/glypharo.html
[ -f "$page" ] || fail "$page is not there: the package carries it (cmake --workflow --preset web)"
programs=(glypharo glypharo-png)
doc=share/doc/glypharo
expected=("$doc/changelog.gz" "$doc/copyright" share/lintian/overrides/glypharo share/glypharo/glypharo.html)
for p in "${programs[@]}"; do
  expected+=("bin/$p" "share/man/man1/$p.1.gz")
done
expected=$(printf '%s\n' "${expected[@]}" | sort)

# Fails unless the programs in the bin folder $1 convert the sample into
# the right picture, and round-trip it through a PNG.
converts() {
  "$1/glypharo" examples/sample.pat "$scratch/out.bmp" 3 1 16 -b || fail "$1/glypharo failed"
  [ "$(stat -c %s "$scratch/out.bmp")" = 630 ] || fail "$1/glypharo wrote a wrong picture"
  "$1/glypharo-png" export examples/sample.pat "$scratch/sample.png" || fail "$1/glypharo-png export failed"
  "$1/glypharo-png" import "$scratch/sample.png" "$scratch/sample.pat" || fail "$1/glypharo-png import failed"
  cmp -s examples/sample.pat "$scratch/sample.pat" || fail "$1/glypharo-png does not round-trip the sample"
  rm "$scratch/out.bmp" "$scratch/sample.png" "$scratch/sample.pat"
}

cmake --workflow --preset package >"$scratch/package.log" 2>&1 ||
  fail "cmake --workflow --preset package failed: $(cat "$scratch/package.log")"
cmake --install build/release --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . -type f -printf '%P\n' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install gave:"$'\n'"$installed"
converts "$scratch/prefix/bin"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=build/release/glypharo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
for field in Package:glypharo "Version:$version" Section:graphics; do
  [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "field ${field%%:*} is not ${field#*:}"
done
[[ $(dpkg-deb -f "$deb" Maintainer) =~ \<.+@.+\> ]] || fail "no maintainer address"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian finds errors or warnings in $deb"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
packaged=$(cd "$root/usr" && find . -type f -printf '%P\n' | sort)
[ "$packaged" = "$expected" ] || fail "$deb holds:"$'\n'"$packaged"
converts "$root/usr/bin"
cmp -s "$page" "$root/usr/share/glypharo/glypharo.html" || fail "$deb holds another page than $page"
[ "$("$root/usr/bin/glypharo" --version)" = "glypharo $version" ] || fail "packaged glypharo has another version"
# The release glypharo is a static PIE, so dpkg-shlibdeps finds no shared
# library of its own; glypharo-png links libpng dynamically (Debian forbids
# embedding it), so the package depends on libpng and libc6.
dynamic=0
for p in "${programs[@]}"; do
  kind=$(file -L "$root/usr/bin/$p")
  case $kind in
    *'static-pie linked'*) ;;
    *'dynamically linked'*) dynamic=1 ;;
    *) fail "usr/bin/$p is neither a static PIE nor dynamically linked: $kind" ;;
  esac
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$p.1.gz" >"$scratch/page" 2>&1 ||
    fail "man -l cannot show $p(1)"
  grep -q '^DIAGNOSTICS$' "$scratch/page" || fail "man -l shows no DIAGNOSTICS in $p(1)"
done
kind=$(file -L "$root/usr/bin/glypharo")
[[ $kind == *'static-pie linked'* ]] || fail "release glypharo is not a static PIE"
depends=$(dpkg-deb -f "$deb" Depends)
if [ "$dynamic" = 0 ]; then
  [ -z "$depends" ] || fail "static package depends on: $depends"
else
  [[ $depends == *libc6* ]] || fail "package with dynamic programs does not depend on libc6: $depends"
fi
[[ $depends == *libpng16-16* ]] || fail "package does not depend on libpng: $depends"
echo "cmake --install and $deb look right, lintian is content"

# A plain build, as on a machine without GoogleTest: the tests are skipped
# with a notice, and GLYPHARO_TESTS=ON (the dev preset) refuses to go on,
# naming the package to install. Made without the page, it says so when
# the package is made, as a status line, and not before.
nopage=$scratch/no-web-build/glypharo.html
cmake -S . -B build/plain -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DGLYPHARO_PAGE="$nopage" \
  >"$scratch/configure" 2>&1 || fail "a plain configure without GoogleTest fails: $(cat "$scratch/configure")"
grep -q '^Tests skipped: they need GoogleTest' "$scratch/configure" ||
  fail "a plain configure without GoogleTest gives no notice that it skips the tests"
! grep -q 'page' "$scratch/configure" || fail "a configure speaks of the page: $(cat "$scratch/configure")"
cmake --build build/plain -j2 >/dev/null
ctest --test-dir build/plain -N >"$scratch/tests"
grep -q '^Total Tests: 0$' "$scratch/tests" || fail "a plain build without GoogleTest has tests"
if cmake -S . -B "$scratch/required" -DGLYPHARO_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$scratch/required.log" 2>&1; then
  fail "GLYPHARO_TESTS=ON configures without GoogleTest"
fi
grep -q 'libgtest-dev' "$scratch/required.log" ||
  fail "GLYPHARO_TESTS=ON without GoogleTest does not say which package to install: $(cat "$scratch/required.log")"
(cd build/plain && cpack -G DEB >"$scratch/cpack.log" 2>&1) || fail "cpack failed: $(cat "$scratch/cpack.log")"
grep -qxF -- "-- The package will not carry the page: $nopage is not there (cmake --workflow --preset web makes it; then make the package again)" \
  "$scratch/cpack.log" || fail "cpack of a package without the page does not say so: $(cat "$scratch/cpack.log")"
cmake build/plain -UGLYPHARO_PAGE >/dev/null
plain=build/plain/glypharo_${version}_$(dpkg --print-architecture).deb
depends=$(dpkg-deb -f "$plain" Depends)
[[ $depends == *libc6* ]] || fail "dynamic package has no computed dependency on libc6"
echo "a plain build skips the tests without GoogleTest, and its dynamic package depends on $depends"

if [ "$mode" = --dpkg ]; then
  [ "$(id -u)" = 0 ] || fail "--dpkg needs root"
  system=$scratch/system
  # The throwaway root has no other package, so dpkg is told to install
  # without the dependencies, and each of them is checked to be installed
  # here instead.
  mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
  touch "$system/var/lib/dpkg/status"
  IFS=, read -ra needs <<<"$(dpkg-deb -f "$deb" Depends)"
  for need in "${needs[@]}"; do
    read -r name _ <<<"$need"
    status=$(dpkg-query -W -f='${Status}' "$name:$(dpkg --print-architecture)" 2>/dev/null) ||
      status=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null) || status=
    [ "$status" = "install ok installed" ] || fail "$name, which the package depends on, is not installed here"
  done
  dpkg --root="$system" --log=/dev/null --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    fail "dpkg -i failed: $(cat "$scratch/dpkg.log")"
  [ "$(dpkg-query --admindir="$system/var/lib/dpkg" -W -f='${Status}' glypharo)" = "install ok installed" ] ||
    fail "dpkg -i did not install glypharo"
  converts "$system/usr/bin"
  for p in "${programs[@]}"; do
    [ "$(man -M "$system/usr/share/man" -w "$p")" = "$system/usr/share/man/man1/$p.1.gz" ] ||
      fail "man does not find $p(1)"
  done
  dpkg --root="$system" --log=/dev/null --force-depends -r glypharo >"$scratch/dpkg.log" 2>&1 ||
    fail "dpkg -r failed: $(cat "$scratch/dpkg.log")"
  left=$(cd "$system" && find . -path ./var -prune -o -type f -print)
  [ -z "$left" ] || fail "dpkg -r left:"$'\n'"$left"
  echo "dpkg -i installed working programs and their manual pages into a throwaway root, dpkg -r removed them"
fi
