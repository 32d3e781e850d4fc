#!/usr/bin/env bash
# Prepares the Wine prefix in which the Windows build's tests run, and
# starts a persistent wineserver for it, so that each test run of
# tools/windows/wine-run takes tens of milliseconds instead of seconds.
#
#   tools/windows/wine-setup.sh          boot the prefix (once), start the server
#   tools/windows/wine-setup.sh --stop   stop the server (end of CI)
#
# The prefix is build/windows-deps/wineprefix of the source tree, or
# $GLYPHARO_WINEPREFIX; it belongs to the project, the user's WINEPREFIX is
# not used. Wine refuses a prefix that is not owned by the user running it,
# so one made by another user (say a CI checkout, then a run as root) is
# reported instead of used. The server stays up until it has been idle for
# $GLYPHARO_WINESERVER_PERSIST seconds (600 if unset, for ever if empty).
# On success nothing is printed; the output of the first boot is kept in
# wineboot.log next to the prefix.
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "wine-setup: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"   # WINEPREFIX, and norandom to start Wine with
export WINEDEBUG=-all
ready=$WINEPREFIX/.glypharo-ready

start_server() {
  # Exits with status 2 if a server for the prefix runs already. Its
  # standard streams go to /dev/null: a server holding a test's output pipe
  # would make ctest (and execute_process) wait for it.
  local status=0
  wineserver "-p${GLYPHARO_WINESERVER_PERSIST-600}" </dev/null >/dev/null 2>&1 9>&- || status=$?
  if [ "$status" -eq 0 ]; then
    # A new server: the first program started in it also starts Wine's
    # services (services.exe, winedevice.exe), which live as long as the
    # server and keep that program's standard streams. Started here, they
    # keep /dev/null instead of a test's output pipe.
    "${norandom[@]}" wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
}

if [ "${1:-}" = "--stop" ]; then
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9   # tests started in parallel on a fresh prefix boot it once

if [ -e "$WINEPREFIX" ] && [ "$(stat -c %u "$WINEPREFIX")" != "$(id -u)" ]; then
  echo "wine-setup: $WINEPREFIX belongs to user $(stat -c %U "$WINEPREFIX"), not to" \
       "$(id -un); Wine refuses it. Remove it or set GLYPHARO_WINEPREFIX." >&2
  exit 1
fi

if [ ! -e "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  log=$WINEPREFIX.wineboot.log
  # No Mono or Gecko: nothing here needs .NET or HTML, and without the
  # overrides wineboot offers to download them. The first boot of a prefix
  # leaves two service managers running, each starting its own device
  # drivers (mountmgr among them), for as long as its server lives. So the
  # server of the boot is stopped, and the one the tests use is started on
  # the finished prefix, with one set of services.
  if ! WINEDLLOVERRIDES="mscoree,mshtml=" "${norandom[@]}" wineboot -i </dev/null >"$log" 2>&1 9>&-; then
    echo "wine-setup: wineboot -i failed, see $log" >&2
    exit 1
  fi
  wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
  wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
  touch "$ready"
fi
start_server
