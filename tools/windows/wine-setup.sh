#!/usr/bin/env bash
# Prepares the Wine prefix in which the Windows build's tests run, and
# starts a persistent wineserver for it, so that each test run of
# tools/windows/wine-run takes tens of milliseconds instead of seconds.
#
#   tools/windows/wine-setup.sh          boot the prefix (once), start the server
#   tools/windows/wine-setup.sh --stop   stop the server (end of CI)
#   tools/windows/wine-setup.sh --transient
#       as the first form, for a run of a program (tools/windows/wine-run)
#       or of the tests: a server started so goes 30 s after its last
#       program, or at the end of the tests
#   tools/windows/wine-setup.sh --stop-transient
#       stop the server if it is a transient one (the end of each ctest run
#       of the windows build, by its CTestCustom.cmake)
#
# So the windows preset's tests stop the server that they, or the build's
# test discovery before them, started, and leave alone one that was
# started on purpose, as tools/windows-check.sh does. Which kind the
# running server is, is kept in <prefix>.server with its pid and start
# time, so that a later server of the same pid is not taken for it.
#
# The prefix is build/windows-deps/wineprefix of the source tree, or
# $GLYPHARO_WINEPREFIX; it belongs to the project, the user's WINEPREFIX is
# not used. Wine refuses a prefix that is not owned by the user running it,
# so one made by another user (say a CI checkout, then a run as root) is
# reported instead of used. The server stays up until it has been idle for
# $GLYPHARO_WINESERVER_PERSIST seconds (600 if unset, or 30 for a transient
# one; for ever if empty).
# On success nothing is printed; the output of the first boot is kept in
# wineboot.log next to the prefix.
set -eEuo pipefail
# A command that fails is named, with its line.
trap 'status=$?; echo "wine-setup: line $LINENO: $BASH_COMMAND failed with status $status" >&2' ERR

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"   # WINEPREFIX, and norandom to start Wine with
export WINEDEBUG=-all
ready=$WINEPREFIX/.glypharo-ready
record=$WINEPREFIX.server

kind=kept
persist=${GLYPHARO_WINESERVER_PERSIST-600}
case ${1:-} in
  "" | --stop | --stop-transient) ;;
  --transient)
    kind=transient
    persist=${GLYPHARO_WINESERVER_PERSIST-30}
    ;;
  *)
    echo "usage: wine-setup.sh [--stop | --transient | --stop-transient]" >&2
    exit 2
    ;;
esac

# A server by its pid and the time it started (field 22 of its stat, the
# 20th after the name in parentheses).
server_identity() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -ra fields <<<"${stat##*) }"
  echo "$1 ${fields[19]}"
}

stop_server() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
  fi
  rm -f "$record"
}

start_server() {
  # Exits with status 2 if a server for the prefix runs already. Its
  # standard streams go to /dev/null: a server holding a test's output pipe
  # would make ctest (and execute_process) wait for it.
  local status=0 server
  wineserver "-p$persist" </dev/null >/dev/null 2>&1 9>&- || status=$?
  if [ "$status" -eq 0 ]; then
    server=$(wine_server_pid)
    if [ -n "$server" ]; then
      echo "$(server_identity "$server") $kind" >"$record"
    fi
    # A new server: the first program started in it also starts Wine's
    # services (services.exe, winedevice.exe), which live as long as the
    # server and keep that program's standard streams. Started here, they
    # keep /dev/null instead of a test's output pipe.
    "${norandom[@]}" wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
}

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9   # tests started in parallel on a fresh prefix boot it once

case ${1:-} in
  --stop)
    stop_server
    exit 0
    ;;
  --stop-transient)
    server=$(wine_server_pid)
    if [ -n "$server" ] && [ -f "$record" ] &&
       [ "$(cat "$record")" = "$(server_identity "$server") transient" ]; then
      stop_server
    fi
    exit 0
    ;;
esac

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
