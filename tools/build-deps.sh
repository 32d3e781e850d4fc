#!/usr/bin/env bash
# Builds libpng for the Windows cross build, which Debian does not ship
# for MinGW-w64, as a static library into the prefix that
# cmake/mingw-w64-x86_64.cmake searches: from Debian's own libpng1.6
# source package of the release's main suite (with Debian's patches),
# against the MinGW zlib of libz-mingw-w64-dev. The Debian version goes to
# <prefix>/libpng-version.txt. (GoogleTest is built with the tests, from
# /usr/src/googletest.)
#
#   tools/windows/build-deps.sh        (as root: it installs packages)
#
# The prefix is build/windows-deps of the source tree, or
# $GLYPHARO_WINDOWS_DEPS. What is built already is skipped; delete the
# prefix to start again. Scratch files go to <prefix>/work.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
prefix=$(realpath -m "${GLYPHARO_WINDOWS_DEPS:-$source_dir/build/windows-deps}")
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
work=$prefix/work
jobs=2   # the machine is shared
mingw_sysroot=/usr/x86_64-w64-mingw32
export GLYPHARO_WINDOWS_DEPS=$prefix

say() { echo "build-deps: $*"; }

# --- Debian packages --------------------------------------------------------
packages=(cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev)
"$source_dir/tools/install-packages.sh" --no-install-recommends "${packages[@]}"

# --- deb-src entry for the main suite ---------------------------------------
# The same archive that apt uses for the release's main suite, read from the
# one-line (sources.list, *.list) or deb822 (*.sources) entries. The
# security suite's newer source is not served here, so the main suite's
# version is the one built.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
src_list=/etc/apt/sources.list.d/glypharo-deb-src.sources

# Prints "<URI> <Signed-By or empty>" of each enabled 'deb' entry of $suite.
deb_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI suite components...
    sed -e 's/#.*//' "$f" | awk -v suite="$suite" '
      $1 == "deb" {
        i = 2; signed = ""
        if ($2 ~ /^\[/) {
          while (i <= NF) {
            if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
            if ($i ~ /\]$/) { i++; break }
            i++
          }
        }
        if ($(i + 1) == suite) print $i, signed
      }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$src_list" ] && continue
    # Stanzas separated by blank lines; comments dropped.
    awk -v suite="$suite" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && enabled != "no")
          { n = split(uris, u, " "); for (k = 1; k <= n; k++) print u[k], signed }
        types = ""; suites = ""; uris = ""; signed = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = tolower($1); $1 = ""; sub(/^ +/, ""); val = $0
        if (key == "types:") types = val
        else if (key == "suites:") suites = val
        else if (key == "uris:") uris = val
        else if (key == "signed-by:") signed = val
        else if (key == "enabled:") enabled = tolower(val)
      }
      END { flush() }' "$f"
  done
}

have_deb_src() {
  grep -rqsE "^[[:space:]]*deb-src([[:space:]]|$).*[[:space:]]$suite[[:space:]]" \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -qs "Types:.*deb-src" "$src_list" && return 0
  return 1
}

libpng_stamp=$prefix/libpng-version.txt
if [ ! -s "$libpng_stamp" ] || [ ! -f "$prefix/lib/libpng16.a" ]; then
  if ! have_deb_src; then
    entries=$(deb_entries) || entries=
    read -r uri signed <<<"${entries%%$'\n'*}" || true
    if [ -z "${uri:-}" ]; then
      echo "build-deps: no 'deb' entry for $suite in /etc/apt; cannot add deb-src" >&2
      exit 1
    fi
    say "adding deb-src $uri $suite main ($src_list)"
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $suite"
      echo "Components: main"
      [ -n "${signed:-}" ] && echo "Signed-By: $signed"
    } >"$src_list"
  fi
  # The source index is fetched once, unless it is there already.
  sources=$(apt-cache showsrc "libpng1.6" 2>/dev/null) || sources=
  if ! grep -q '^Package:' <<<"$sources"; then
    apt-get update -q
  fi

  # --- libpng ---------------------------------------------------------------
  rm -rf "$work/libpng-src" "$work/libpng-build"
  mkdir -p "$work/libpng-src"
  say "fetching the libpng1.6 source package of $suite"
  # Pinned to the main suite: its source is what the archive serves.
  (cd "$work/libpng-src" && apt-get source -q "libpng1.6/$suite" >apt-source.log 2>&1) || {
    cat "$work/libpng-src/apt-source.log" >&2; exit 1; }
  png_src=$(find "$work/libpng-src" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' -print -quit)
  png_version=$(dpkg-parsechangelog -l "$png_src/debian/changelog" -S Version)
  say "building libpng $png_version"
  cmake -S "$png_src" -B "$work/libpng-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR="$mingw_sysroot/include" \
    -DZLIB_LIBRARY="$mingw_sysroot/lib/libz.a" \
    >"$work/libpng-configure.log" 2>&1 || { tail -n 30 "$work/libpng-configure.log" >&2; exit 1; }
  cmake --build "$work/libpng-build" -j "$jobs" >"$work/libpng-build.log" 2>&1 ||
    { tail -n 30 "$work/libpng-build.log" >&2; exit 1; }
  cmake --install "$work/libpng-build" >"$work/libpng-install.log" 2>&1 ||
    { tail -n 30 "$work/libpng-install.log" >&2; exit 1; }
  echo "$png_version" >"$libpng_stamp"
else
  say "libpng $(cat "$libpng_stamp") already built"
fi

say "done: $prefix"
