#!/usr/bin/env bash
# The Windows build's check, run by .ci/run after the Linux steps: installs
# what the cross build needs, cross-builds libpng from Debian's source
# (tools/windows/build-deps.sh), prepares the Wine prefix and one
# persistent wineserver, cross-builds glypharo.exe and glypharo-png.exe
# with the windows preset, runs every Windows test under Wine, and makes
# the zip.
#
#   tools/windows-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64 googletest
          libgtest-dev libpng-dev groff-base python3 python3-pil imagemagick)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

tools/windows/build-deps.sh

# The prefix is booted once, outside the tests, and its wineserver stays up
# for the whole run; it is stopped at the end.
tools/windows/wine-setup.sh
trap 'tools/windows/wine-setup.sh --stop' EXIT

cmake --workflow --preset windows
(cd build/windows && cpack -G ZIP >/dev/null && ls glypharo-*-windows-*.zip)
