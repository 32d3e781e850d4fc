#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet,
# after one apt-get update, and says which; does nothing when all are
# there. Needs root for the install.
#   tools/install-packages.sh [--no-install-recommends] PACKAGE...
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "install-packages: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR

options=()
if [ "${1:-}" = --no-install-recommends ]; then
  options+=("$1")
  shift
fi
missing=()
for p in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "installing: ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q "${options[@]}" \
  "${missing[@]}"
