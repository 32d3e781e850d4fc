# Sourced by the Windows scripts (wine-run, wine-setup.sh, windows-check.sh):
# the project's Wine prefix and how Wine is started.
#
# - deps: the prefix of the Windows build's dependencies,
#   build/windows-deps of the source tree or $GLYPHARO_WINDOWS_DEPS.
# - WINEPREFIX (exported): the project's own prefix, deps/wineprefix or
#   $GLYPHARO_WINEPREFIX; the user's WINEPREFIX is not used.
# - norandom: the command that starts Wine without address randomization,
#   where the system lets a process turn it off (setarch -R), or nothing.
#   Wine without its preloader (Debian's wine64 has none) cannot reserve
#   the shared user data page at 0x7ffe0000 before the C library's heap:
#   with the heap placed at random within 1 GiB above the loader, about one
#   start in 4000 lands on that page and ends with status 1 and "failed to
#   map the shared user data". Without address randomization the heap
#   starts right above the loader, far below it, on every run.
wine_env_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deps=$(realpath -m "${GLYPHARO_WINDOWS_DEPS:-$wine_env_here/../../build/windows-deps}")
WINEPREFIX=$(realpath -m "${GLYPHARO_WINEPREFIX:-$deps/wineprefix}")
export WINEPREFIX
norandom=()
if setarch -R true 2>/dev/null; then
  norandom=(setarch -R)
fi

# The folder of the prefix's wineserver, which holds its socket: Wine names
# it after the prefix's device and inode, server-<device>-<inode> in
# hexadecimal, in /tmp/.wine-<uid>, or in Debian's Wine in
# /tmp/<the name that the prefix's file "wineserver" holds>. So it is the
# prefix's own, whatever path the prefix is reached by and whatever other
# prefix has the same path in another root.
wine_server_dir() {
  local root device inode
  [ -d "$WINEPREFIX" ] || return 0
  root=/tmp/.wine-$(id -u)
  if [ -f "$WINEPREFIX/wineserver" ]; then
    root=/tmp/$(cat "$WINEPREFIX/wineserver")
  fi
  read -r device inode < <(stat -c '%d %i' "$WINEPREFIX") || return 0
  printf '%s/server-%x-%x\n' "$root" "$device" "$inode"
}

# The pid of the wineserver that listens on the prefix's socket (its
# current folder is that of the socket, compared by device and inode), or
# nothing when none runs.
wine_server_pid() {
  local dir folder pid
  dir=$(wine_server_dir)
  [ -n "$dir" ] && [ -S "$dir/socket" ] || return 0
  folder=$(stat -c '%d:%i' "$dir")
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    if [ "$(stat -L -c '%d:%i' "/proc/$pid/cwd" 2>/dev/null)" = "$folder" ]; then
      echo "$pid"
      return 0
    fi
  done
}

# The processes connected to the socket of the wineserver with pid $1, as
# "pid name" lines: the peers of that server's sockets (ss -x).
wine_server_clients() {
  ss -xpn | awk -v server="$1" '
    # Each "name",pid=N of a socket line, as name SUBSEP N.
    function owners(line, list,   n, rest, name, pid) {
      n = 0
      rest = line
      while (match(rest, /\("[^"]*",pid=[0-9]+/)) {
        name = substr(rest, RSTART + 2, RLENGTH - 2)
        sub(/",pid=.*/, "", name)
        pid = substr(rest, RSTART, RLENGTH)
        sub(/.*pid=/, "", pid)
        list[++n] = pid " " name
        rest = substr(rest, RSTART + RLENGTH)
      }
      return n
    }
    $1 == "u_str" || $1 == "u_seq" || $1 == "u_dgr" {
      lines[NR] = $0
      peer[NR] = $8
      if (index($0, ",pid=" server ",")) served[$6] = 1
    }
    END {
      for (i in lines) {
        if (!(peer[i] in served)) continue
        n = owners(lines[i], list)
        for (k = 1; k <= n; k++) {
          split(list[k], field, " ")
          if (field[1] != server) print list[k]
        }
      }
    }' | sort -u
}
