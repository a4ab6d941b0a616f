#!/usr/bin/env bash
# Makes (once) and describes the project's own 32-bit Wine prefix with the null
# graphics driver, so dialogs and progress windows work without an X server.
# Source it: it exports WINEPREFIX, WINEARCH, WINEDEBUG and WINEDLLOVERRIDES.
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

# Starts the prefix's persistent server and its background services (which
# would otherwise start with the first program and hold on to that program's
# output pipe, so a test runner reading it would wait until its time-out).
wine_start_server() {
  wineserver -p 2>/dev/null || true
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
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
