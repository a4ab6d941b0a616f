#!/usr/bin/env bash
# Makes (once) and describes the Wine prefix for windows shown on the user's
# own X display: Wine's X11 driver and its fonts, in build/desktop beside the
# project's null-driver prefix (build/wineprefix), which has no display.
# Source it for its two functions: see first that there is a display, then
# make and describe the prefix.
desktop_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Makes (once) the prefix in the folder $1 (default build/desktop) and
# exports what scripts/wine-prefix.sh does. With a size ($2, WIDTHxHEIGHT)
# its windows are shown in a Wine desktop of that size, which draws the
# window frames that a bare X server has no window manager for.
desktop_prefix() {
  source "$desktop_scripts/wine-prefix.sh" "${1:-$desktop_scripts/../build/desktop}"
  if [ ! -f "$WINEPREFIX/.x11-ready" ]; then
    # Made with the null driver like the project's prefix; without the key
    # Wine takes its default, the X11 driver.
    wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
    if [ -n "${2:-}" ]; then
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$2" /f >/dev/null 2>&1
    fi
    wineserver -w
    touch "$WINEPREFIX/.x11-ready"
  fi
}

# True when windows can be shown on the display DISPLAY names; else says
# what to do, naming the program ($1) and how to run it ($2).
desktop_display_ready() {
  local program=$1 how=$2
  if [ -z "${DISPLAY:-}" ]; then
    echo "$program: there is no display to show the window on (DISPLAY is not set)." >&2
    echo "  Run it from a terminal on your Linux desktop (under Wayland, XWayland sets DISPLAY)," >&2
    echo "  log in with 'ssh -X' from a desktop, or give it a virtual display: xvfb-run -a $how" >&2
    return 1
  fi
  if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
    echo "$program: cannot open the display $DISPLAY: is its X server running, and does XAUTHORITY let you use it?" >&2
    return 1
  fi
}
