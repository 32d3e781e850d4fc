#!/usr/bin/env bash
# The builds for Linux on other processors, run by .ci/run: installs the
# cross compilers and qemu-user from Debian, cross-builds zlib and libpng
# from Debian's source for each (tools/build-deps.sh arm64|s390x, no
# foreign architecture in apt), then runs the arm64 and s390x presets: the
# core's, the picture's and the programs' tests under qemu-aarch64 and
# qemu-s390x, the same bytes as on this machine on a little-endian and a
# big-endian processor.
#
#   tools/cross-check.sh
set -eEuo pipefail
cd "$(dirname "$0")/.."
trap 'status=$?; echo "cross-check: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR

packages=(cmake make g++ g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest libgtest-dev
          libpng-dev python3 python3-pil imagemagick dpkg-dev)
tools/install-packages.sh --no-install-recommends "${packages[@]}"

for target in arm64 s390x; do
  tools/build-deps.sh "$target"
  cmake --workflow --preset "$target"
done
