#!/usr/bin/env bash
# The Windows build's check, run by .ci/run after the Linux steps: installs
# what the cross build needs, cross-builds libpng from Debian's source
# (tools/build-deps.sh windows), prepares the Wine prefix and one
# persistent wineserver, cross-builds glypharo.exe and glypharo-png.exe
# with the windows preset, runs every Windows test under Wine, and makes
# the zip, which carries the page of the web preset (build/web/glypharo.html),
# then checks the zip: its exact files, the same bytes from a second
# packing, and every example of its README.txt run under Wine.
#
#   tools/windows-check.sh
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "windows-check: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR
cd "$(dirname "$0")/.."

packages=(cmake make g++ g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64 googletest
          libgtest-dev libpng-dev groff-base python3 python3-pil imagemagick unzip iproute2 procps)
tools/install-packages.sh --no-install-recommends "${packages[@]}"

tools/build-deps.sh windows

# The prefix is booted once, outside the tests; the server is stopped at
# the end.
tools/windows/wine-setup.sh
trap 'tools/windows/wine-setup.sh --stop' EXIT

# The prefix runs one service manager (wine-setup.sh restarts the server
# after the first boot, which leaves two): the services.exe connected to
# the prefix's own server, found by its socket, whatever other Wine
# servers and prefixes run on the machine.
. tools/windows/wine-env.sh   # WINEPREFIX, wine_server_pid, wine_server_clients
server=$(wine_server_pid)
if [ -z "$server" ]; then
  echo "windows-check: no Wine server runs for $WINEPREFIX after tools/windows/wine-setup.sh" >&2
  exit 1
fi
managers=$(wine_server_clients "$server" | awk '$2 == "services.exe"' | wc -l)
if [ "$managers" -ne 1 ]; then
  echo "windows-check: $managers Wine service managers run for $WINEPREFIX, not 1;" \
       "stop its server with tools/windows/wine-setup.sh --stop and run again" >&2
  exit 1
fi

# The tests start a server of their own and stop it when they are done.
tools/windows/wine-setup.sh --stop
cmake --workflow --preset windows
server=$(wine_server_pid)
if [ -n "$server" ]; then
  echo "windows-check: the Windows tests left the Wine server $server of $WINEPREFIX running" >&2
  exit 1
fi
(cd build/windows && rm -f glypharo-*-windows-*.zip && cpack >/dev/null && ls glypharo-*-windows-*.zip)
# The zip carries the page that the web preset made, as it is.
page=build/web/glypharo.html
[ -f "$page" ] || { echo "windows-check: $page is not there for the zip (cmake --workflow --preset web)" >&2; exit 1; }
zip=$(ls build/windows/glypharo-*-windows-*.zip)
zipped=$(mktemp)
unzip -p "$zip" "$(basename "${zip%.zip}")/glypharo.html" >"$zipped"
cmp -s "$zipped" "$page" || { echo "windows-check: $zip does not carry $page" >&2; exit 1; }
rm "$zipped"

# The zip holds these files and no other, in one top folder.
top=$(basename "${zip%.zip}")
expected=$(printf '%s\n' "$top/" "$top/README.txt" "$top/glypharo-png.exe" "$top/glypharo-png.txt" \
  "$top/glypharo.exe" "$top/glypharo.html" "$top/glypharo.txt" "$top/libpng-version.txt" \
  "$top/sample.pat")
listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
if [ "$listed" != "$expected" ]; then
  echo "windows-check: $zip holds"$'\n'"$listed"$'\n'"and not"$'\n'"$expected" >&2
  exit 1
fi

# A second packing of the same build gives the same bytes.
first=$(mktemp)
cp "$zip" "$first"
(cd build/windows && cpack >/dev/null)
cmp "$first" "$zip" || { echo "windows-check: two packings of $zip differ" >&2; exit 1; }
rm "$first"

# Every example of README.txt does what README.txt says, run through Wine's
# cmd /c in the unpacked folder.
unpacked=$(mktemp -d)
unzip -q "$zip" -d "$unpacked"
python3 tools/windows/readme-examples.py "$unpacked/$top" "$PWD/tools/windows/wine-run"
rm -r "$unpacked"
