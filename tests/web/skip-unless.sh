#!/usr/bin/env bash
# Runs a web test, or skips it when something it needs is not there:
#
#   skip-unless.sh NEED... -- COMMAND...   runs COMMAND, or exits 77
#   skip-unless.sh NEED...                 prints what is missing, if any
#
# A NEED is WHAT=program:NAME (NAME on PATH), WHAT=python:MODULE (a module
# that /usr/bin/python3 imports) or WHAT=file:PATH; WHAT is what brings it,
# a Debian package or a step, and is what the notice names. ctest counts
# status 77 as skipped (the tests' SKIP_RETURN_CODE), not as failed.
set -uo pipefail

missing=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  what=${1%%=*} how=${1#*=}
  case $how in
    program:*) command -v "${how#program:}" >/dev/null ;;
    python:*) [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import ${how#python:}" 2>/dev/null ;;
    file:*) [ -f "${how#file:}" ] ;;
    *) echo "skip-unless.sh: $1 is no NEED" >&2; exit 2 ;;
  esac || missing+=("$what")
  shift
done
[ $# -gt 0 ] && shift # the --

if [ ${#missing[@]} -gt 0 ]; then
  # Each missing thing once, in the order given.
  said=
  for what in "${missing[@]}"; do
    case ", $said, " in *", $what, "*) continue ;; esac
    said=${said:+$said, }$what
  done
  echo "$said"
  [ $# -gt 0 ] && exit 77
  exit 0
fi
[ $# -gt 0 ] && exec "$@"
exit 0
