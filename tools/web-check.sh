#!/usr/bin/env bash
# The web build's check, run by .ci/run before the package steps (the .deb
# and the Windows zip carry its page): installs emscripten, Chromium and
# its driver and Selenium from Debian, cross-builds zlib and libpng for
# WebAssembly from Debian's source (tools/build-deps.sh web), installs the
# browser tests' npm packages (axe-core) from the lock file, and runs the
# web preset: the module, the page and the package for Node built, the
# core's tests run as WebAssembly under node, the module held to the
# programs, the package packed and installed, the page driven in headless
# Chromium; it fails if any of these tests was skipped.
#
#   tools/web-check.sh
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "web-check: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR
cd "$(dirname "$0")/.."

packages=(cmake make g++ libpng-dev googletest emscripten nodejs chromium chromium-driver
          python3-selenium node-typescript dpkg-dev)
tools/install-packages.sh --no-install-recommends "${packages[@]}"
command -v npm >/dev/null || tools/install-packages.sh --no-install-recommends npm

tools/build-deps.sh web

if [ -f tests/web/package-lock.json ]; then
  (cd tests/web && npm ci --no-audit --no-fund)
fi

# Debian's emcc finds its JavaScript modules through NODE_PATH when the
# node on PATH is not Debian's own.
export NODE_PATH=/usr/share/nodejs
# A web test skips where something it needs is missing; here everything is
# installed, so a skip is a failure of this check.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset web 2>&1 | tee "$log"
if grep -q ' (Skipped)$' "$log"; then
  echo "web-check: these tests were skipped, though they must all run here:" >&2
  grep ' (Skipped)$' "$log" >&2
  exit 1
fi
