#!/usr/bin/env bash
# Builds the libraries that a cross build needs and Debian does not ship
# for its target, as static libraries, from Debian's own source packages of
# the release's main suite (with Debian's patches):
#
#   windows  libpng for MinGW-w64, against the MinGW zlib of
#            libz-mingw-w64-dev, into the prefix that
#            cmake/mingw-w64-x86_64.cmake searches: build/windows-deps of
#            the source tree, or $GLYPHARO_WINDOWS_DEPS.
#   web      zlib and a reduced libpng (tools/web/pnglibconf-web.dfa) for
#            WebAssembly, with Debian's emscripten, into build/web-deps of
#            the source tree, or $GLYPHARO_WEB_DEPS.
#   arm64    zlib and libpng for 64-bit Arm Linux (g++-aarch64-linux-gnu),
#            into build/arm64-deps, or $GLYPHARO_ARM64_DEPS, the prefix
#            that cmake/aarch64-linux-gnu.cmake searches.
#   s390x    the same for big-endian IBM Z Linux (g++-s390x-linux-gnu),
#            into build/s390x-deps, or $GLYPHARO_S390X_DEPS
#            (cmake/s390x-linux-gnu.cmake).
#
#   tools/build-deps.sh windows|web|arm64|s390x   (as root: it installs packages)
#
# The Debian version of each library goes to <prefix>/<name>-version.txt.
# What is built already is skipped, and a source package already fetched
# is not fetched again; delete the prefix to start again. Scratch files and
# logs go to <prefix>/work. (GoogleTest is built with the tests, from
# /usr/src/googletest.) The apt configuration read and written is that of
# /etc/apt, or of $GLYPHARO_APT_ETC.
set -eEuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)
jobs=2   # the machine is shared

say() { echo "build-deps: $*"; }
fail() { echo "build-deps: $*" >&2; exit 1; }
# A command that fails is named, with its line.
trap 'status=$?; echo "build-deps: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR

target=${1:-}
case $target in
  windows)
    prefix=$(realpath -m "${GLYPHARO_WINDOWS_DEPS:-$source_dir/build/windows-deps}")
    export GLYPHARO_WINDOWS_DEPS=$prefix
    packages=(cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev)
    ;;
  web)
    prefix=$(realpath -m "${GLYPHARO_WEB_DEPS:-$source_dir/build/web-deps}")
    export GLYPHARO_WEB_DEPS=$prefix
    packages=(emscripten cmake make dpkg-dev)
    dfa=$source_dir/tools/web/pnglibconf-web.dfa
    # Without it libpng's build fails late, and only in its log.
    [ -f "$dfa" ] || fail "no libpng configuration $dfa"
    # Debian's emcc runs its JavaScript parts with the node on PATH and
    # finds their modules (acorn and others) only through this.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    ;;
  arm64 | s390x)
    case $target in
      arm64) triplet=aarch64-linux-gnu variable=GLYPHARO_ARM64_DEPS ;;
      s390x) triplet=s390x-linux-gnu variable=GLYPHARO_S390X_DEPS ;;
    esac
    prefix=$(realpath -m "${!variable:-$source_dir/build/$target-deps}")
    export "$variable=$prefix"
    packages=(cmake make "g++-$triplet" dpkg-dev)
    ;;
  *)
    echo "usage: tools/build-deps.sh windows|web|arm64|s390x" >&2
    exit 2
    ;;
esac
work=$prefix/work

# Runs a command with its output in the log <prefix>/work/NAME.log, whose
# tail is shown when it fails.
logged() {
  local name=$1
  shift
  mkdir -p "$work"
  "$@" >"$work/$name.log" 2>&1 || { tail -n 30 "$work/$name.log" >&2; fail "$name failed (log: $work/$name.log)"; }
}

# --- Debian packages --------------------------------------------------------
"$source_dir/tools/install-packages.sh" --no-install-recommends "${packages[@]}"

# --- deb-src entry for the main suite ---------------------------------------
# The same archive that apt uses for the release's main suite, read from the
# one-line (sources.list, *.list) or deb822 (*.sources) entries. The
# security suite's newer source is not served here, so the main suite's
# version is the one built.
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_etc=${GLYPHARO_APT_ETC:-/etc/apt}
src_list=$apt_etc/sources.list.d/glypharo-deb-src.sources

# Prints "<URI> <Signed-By or empty>" of each enabled 'deb' entry of $suite.
deb_entries() {
  local f
  for f in "$apt_etc/sources.list" "$apt_etc"/sources.list.d/*.list; do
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
  for f in "$apt_etc"/sources.list.d/*.sources; do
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
  grep -rqsE "^[[:space:]]*deb-src([[:space:]]|$).*[[:space:]]${suite}[[:space:]]" \
    "$apt_etc/sources.list" "$apt_etc"/sources.list.d/*.list && return 0
  grep -qs "Types:.*deb-src" "$src_list" && return 0
  return 1
}

# Adds the deb-src entry when there is none.
add_deb_src() {
  local entries uri signed
  have_deb_src && return 0
  entries=$(deb_entries) || entries=
  read -r uri signed <<<"${entries%%$'\n'*}" || true
  [ -n "${uri:-}" ] || fail "no 'deb' entry for $suite in $apt_etc; cannot add deb-src"
  say "adding deb-src $uri $suite main ($src_list)"
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: main"
    if [ -n "${signed:-}" ]; then
      echo "Signed-By: $signed"
    fi
  } >"$src_list"
}

updated=no
# fetch_source PACKAGE: Debian's source of PACKAGE, unpacked with its
# patches in <prefix>/work/<PACKAGE>-src, unless it is there already; sets
# src_dir to its folder and src_version to its Debian version.
fetch_source() {
  local package=$1 folder=$work/$1-src sources
  src_dir=
  if [ -f "$folder/fetched" ]; then
    src_dir=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit)
  fi
  if [ -z "$src_dir" ] || [ ! -f "$src_dir/debian/changelog" ]; then
    add_deb_src
    # The source index is fetched once, unless it is there already.
    sources=$(apt-cache showsrc "$package" 2>/dev/null) || sources=
    if ! grep -q '^Package:' <<<"$sources" && [ "$updated" = no ]; then
      apt-get update -q
      updated=yes
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    say "fetching the $package source package of $suite"
    # Pinned to the main suite: its source is what the archive serves.
    (cd "$folder" && apt-get source -q "$package/$suite" >apt-source.log 2>&1) || {
      cat "$folder/apt-source.log" >&2; fail "apt-get source $package/$suite failed"; }
    src_dir=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit)
    [ -n "$src_dir" ] || fail "apt-get source $package/$suite unpacked no $package-* folder"
    touch "$folder/fetched"
  fi
  src_version=$(dpkg-parsechangelog -l "$src_dir/debian/changelog" -S Version)
}

# build_zlib CONFIGURE-PREFIX -- MAKE-PREFIX -- CFLAGS: zlib's static
# library and headers into the prefix, built with zlib's own configure and
# Makefile in a copy of the source (Debian's source lacks the Windows
# resource file that zlib's CMake needs). The configure and make commands
# run under the given wrappers (emconfigure, env CHOST=...), which may be
# empty. A new zlib makes libpng be built again.
build_zlib() {
  local configure=() make=() flags stamp=$prefix/zlib-version.txt
  while [ "$1" != -- ]; do configure+=("$1"); shift; done
  shift
  while [ "$1" != -- ]; do make+=("$1"); shift; done
  flags=$2
  if [ -s "$stamp" ] && [ -f "$prefix/lib/libz.a" ]; then
    say "zlib $(cat "$stamp") already built"
    return
  fi
  rm -f "$prefix/libpng-version.txt"
  fetch_source zlib
  say "building zlib $src_version"
  rm -rf "$work/zlib-build"
  cp -a "$src_dir" "$work/zlib-build"
  (cd "$work/zlib-build" &&
    logged zlib-configure env CFLAGS="$flags" "${configure[@]}" ./configure --static --prefix="$prefix" &&
    logged zlib-build "${make[@]}" make -j "$jobs" libz.a)
  install -d "$prefix/lib" "$prefix/include"
  install -m 644 "$work/zlib-build/libz.a" "$prefix/lib/"
  install -m 644 "$work/zlib-build/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"
  echo "$src_version" >"$stamp"
}

# build_libpng TOOLCHAIN ZLIB-INCLUDE ZLIB-LIBRARY [CMAKE-ARGUMENT...]:
# libpng's static library, with libpng's CMake and the given toolchain
# file, against that zlib, into the prefix.
build_libpng() {
  local toolchain=$1 zlib_include=$2 zlib_library=$3 stamp=$prefix/libpng-version.txt
  shift 3
  if [ -s "$stamp" ] && [ -f "$prefix/lib/libpng16.a" ]; then
    say "libpng $(cat "$stamp") already built"
    return
  fi
  fetch_source libpng1.6
  say "building libpng $src_version"
  rm -rf "$work/libpng-build"
  logged libpng-configure cmake -S "$src_dir" -B "$work/libpng-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR="$zlib_include" \
    -DZLIB_LIBRARY="$zlib_library" \
    "$@"
  logged libpng-build cmake --build "$work/libpng-build" -j "$jobs"
  logged libpng-install cmake --install "$work/libpng-build"
  echo "$src_version" >"$stamp"
}

# --- windows: libpng against the MinGW zlib ---------------------------------
build_windows() {
  local mingw_sysroot=/usr/x86_64-w64-mingw32
  build_libpng "$source_dir/cmake/mingw-w64-x86_64.cmake" \
    "$mingw_sysroot/include" "$mingw_sysroot/lib/libz.a"
}

# --- web: zlib and the reduced libpng for WebAssembly -----------------------
build_web() {
  # -Oz: a test module of src/picture and src/core linked against these
  # came to 154 KB (66 KB gzipped), against 178 KB (73 KB) with -O2.
  local flags="-Oz -DNDEBUG"
  build_zlib emconfigure -- emmake -- "$flags"
  # No hardware optimizations: the toolchain says the processor is x86,
  # which would bring in libpng's SSE2 filters.
  build_libpng /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    "$prefix/include" "$prefix/lib/libz.a" \
    -DCMAKE_C_FLAGS_RELEASE="$flags" -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DDFA_XTRA="$dfa"
}

# --- arm64, s390x: zlib and libpng for Linux on another processor -----------
# Position-independent, as the static PIEs of a release build link them.
build_linux() {
  build_zlib env CHOST="$triplet" -- -- "-O2 -fPIC"
  build_libpng "$source_dir/cmake/$triplet.cmake" "$prefix/include" "$prefix/lib/libz.a" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
}
build_arm64() { build_linux; }
build_s390x() { build_linux; }

"build_$target"
say "done: $prefix"
