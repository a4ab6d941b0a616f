#!/usr/bin/env bash
# Makes (once) and describes the project's own 32-bit Wine prefix with the null
# graphics driver, so dialogs and progress windows work without an X server.
# Source it: it exports WINEPREFIX, WINEARCH, WINEDEBUG and WINEDLLOVERRIDES.
wine_prefix_script=$(readlink -f "${BASH_SOURCE[0]}")
prefix_root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
# Wine finds a prefix's server through a folder under TMPDIR, so programs
# started with different TMPDIRs would get a server each, and the named
# objects, process ids and file sharing of one would be unknown to the
# other. Pinned, every program of the prefix meets one server. The caller's
# own value stays in caller_tmpdir for its own temporary files.
caller_tmpdir=${caller_tmpdir:-${TMPDIR:-/tmp}}
export TMPDIR=/tmp
export WINEPREFIX="$prefix_root/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# A crash must end the program, not start the interactive crash debugger.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
if [ ! -f "$WINEPREFIX/.project-ready" ]; then
  mkdir -p "$prefix_root"
  rm -rf "$WINEPREFIX"
  echo "Making the Wine prefix $WINEPREFIX ..."
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.project-ready"
fi
# Wine's own fonts (Debian's fonts-wine: Tahoma, Marlett for the window
# buttons, ...), which this Wine does not find where the package puts them:
# the prefix's Fonts folder is where it looks first.
for font in /usr/share/wine/fonts/*; do
  [ -e "$font" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] &&
    cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
done

# A warm session for the programs that follow: the prefix's server, Wine's
# background services and its desktop process, started detached from the
# caller's input and output and kept for 30 s after the last call. Wine's
# services and its desktop start with the first program that needs them and
# keep that program's output open until they end (the services when the
# server does, the desktop 1 s after the last program), so a caller reading
# a program's output through a pipe would wait for them; and the desktop,
# started again by each program that comes more than a second after the
# last, costs that program a tenth of a second. A program of the session
# holding the desktop keeps it: a Wine cmd.exe waiting on a pipe that a
# detached shell holds open until 30 s have passed since the last call
# (wine_hold_session). The server stays 30 s after that.
wine_keep_session() {
  # The stamp's time is the last call's; written by the shell itself, as
  # the check below, so that a warm session costs no program started.
  printf '%s\n' "$$" 2>/dev/null >"$WINEPREFIX/.session-used" || true
  # While the holder's Wine program runs, so do the server and the desktop.
  local held=""
  { read -r held <"$WINEPREFIX/.session-holder.pid"; } 2>/dev/null || held=""
  if [ -n "$held" ] && [ -d "/proc/$held" ]; then return 0; fi
  wineserver -p30 </dev/null >/dev/null 2>&1 || true   # a new server, or the one that runs
  if flock -n "$WINEPREFIX/.session-holder" true 2>/dev/null; then   # nothing holds the desktop
    # Not the caller's child, which its wait would wait for.
    (setsid bash -c 'source "$1" "$2" >/dev/null && wine_hold_session' wine-session "$wine_prefix_script" \
      "$prefix_root" </dev/null >/dev/null 2>&1 &)
    # The services and the desktop up before the caller's program starts,
    # whichever of the two programs starts them.
    setsid wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  fi
}
wine_hold_session() {
  # Nothing of the caller's stays open here: its pipes would wait for this.
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null
  done
  exec 9>>"$WINEPREFIX/.session-holder"
  flock -n 9 || return 0   # another holder came first
  local pipe holder
  pipe=$(mktemp -u "${TMPDIR:-/tmp}/wine-session.XXXXXX")
  mkfifo "$pipe" || return 1
  # Without the lock, which Wine's services and desktop, started by this
  # program, would otherwise inherit and hold.
  wine cmd.exe /c pause <"$pipe" >/dev/null 2>&1 9>&- &
  holder=$!
  exec 8>"$pipe"
  rm -f "$pipe"
  echo "$holder" >"$WINEPREFIX/.session-holder.pid"
  # Until the last call is 30 s old, or the server was stopped under it.
  while kill -0 "$holder" 2>/dev/null &&
    (($(date +%s) - $(stat -c %Y "$WINEPREFIX/.session-used" 2>/dev/null || echo 0) < 30)); do
    sleep 1
  done
  rm -f "$WINEPREFIX/.session-holder.pid"
  exec 8>&-   # the pause ends, and with it the program
  wait "$holder" 2>/dev/null
}

# windows_path PATH: the Windows name of a Linux path, on the prefix's Z:
# drive (the whole file system), relative ones from the current folder;
# without starting a program, as winepath does.
windows_path() {
  local path=$1
  [[ $path == /* ]] || path="$PWD/$path"
  path=${path//\//\\}
  printf 'Z:%s' "$path"
}

# The server and its services for the rest of the calling script, stopped
# when it exits if this script started it: a server that was up already
# serves another run too (a test run around this script, a scripts/plughost
# run beside it).
wine_session() {
  wine_session_started=0
  wineserver -p 2>/dev/null && wine_session_started=1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  trap wine_session_end EXIT
}
wine_session_end() {
  [ "${wine_session_started:-0}" = 0 ] || wineserver -k 2>/dev/null || true
}

# wine_run PROGRAM ARGUMENT...: a Windows program with a time limit
# (WINE_RUN_TIMEOUT seconds, default 300), so that a dialog nobody closes or
# a crash never hangs the caller.
wine_run() {
  timeout --kill-after=10 "${WINE_RUN_TIMEOUT:-300}" wine "$@"
}
