#!/usr/bin/env bash
# Screenshots of GIMP under Xvfb with the GEGL module, Monochrome keeping
# the red of a rose in each. GIMP 2.10 (Debian 12): its GEGL Operation tool
# listing the eight operations among GEGL's own (docs/gimp-operations.png)
# and Monochrome in that dialog (docs/gimp-monochrome.png). GIMP 3 (Debian
# 13): the operations in its Filters menu (docs/gimp3-menu.png) and
# Monochrome's dialog opened from there (docs/gimp3-monochrome.png).
# Installs GIMP and xdotool when missing (GIMP 2.10 on Debian 12: about 190 MB),
# builds the module without the sanitizers and gives it to GIMP's GEGL
# beside GEGL's own modules, in a home folder of its own.
#
# GIMP runs without a window manager, so its windows sit where GIMP puts
# them on a 1640 x 800 screen; the clicks below are made for those layouts
# (GIMP 2.10's main window at 200,32, GIMP 3's at 0,0 made 1200 x 780, the
# dialog moved beside it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
docs=${SHOTS_DOCS:-$root/docs}

if [ "${1:-}" != "--inside" ]; then
  bash "$root/scripts/setup.sh" gimp xdotool
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DNATIVE_SANITIZE=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target imagefilters-gegl >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$docs"
  source "$root/tests/gegl/gegl_modules.sh"
  use_module "$build/gegl-module" "$work/modules"
  convert rose: -filter Lanczos -resize 560x "$work/rose.png"
  HOME="$work/home" SHOT_WORK="$work" SHOTS_DOCS="$docs" \
    timeout 300 xvfb-run -a -s "-screen 0 1640x800x24" bash "$0" --inside
  exit
fi

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
shot() { import -window root -crop "$2" +repage "$SHOTS_DOCS/$1.png"; echo "  $SHOTS_DOCS/$1.png"; }
start_gimp() {
  "$@" -n -d -s "$SHOT_WORK/rose.png" >"$SHOT_WORK/gimp.log" 2>&1 &
  gimp=$!
  trap 'kill $gimp 2>/dev/null || true' EXIT
  for _ in $(seq 60); do
    xdotool search --name "rose" >/dev/null 2>&1 && break
    sleep 1
  done
  sleep 8
}
# Monochrome's dialog moved to X,Y beside the canvas, Preserve Color 1
# turned off and 5 (red) on, the range raised: the check boxes at DY1 and
# DY5 below the dialog's top, the range bar at RX,RY in it.
keep_red() {
  local dialog=$1 x=$2 y=$3
  xdotool windowmove "$dialog" "$x" "$y"
  sleep 2
  click $((x + $4)) $((y + $5))
  click $((x + $4)) $((y + $6))
  click $((x + $7)) $((y + $8)) 6
}

if command -v gimp-3.0 >/dev/null; then
  # No welcome dialog, and the picture's own colour profile kept unasked.
  mkdir -p "$HOME/.config/GIMP/3.0"
  printf '(show-welcome-dialog no)\n(color-profile-policy keep)\n' >"$HOME/.config/GIMP/3.0/gimprc"
  start_gimp gimp-3.0
  xdotool windowsize "$(xdotool search --name "rose" | head -n 1)" 1200 780
  sleep 2
  click 426 12 2                 # Filters
  xdotool mousemove 471 490      # Image Filters
  sleep 2
  shot gimp3-menu 820x680+0+0
  xdotool key Right Down Down Down Return   # Monochrome...
  sleep 8
  keep_red "$(xdotool search --name "Monochrome" | head -n 1)" 1185 20 18 136 340 108 82
  shot gimp3-monochrome 1640x600+0+0
  exit
fi

start_gimp gimp-2.10
click 566 45           # Tools
click 634 198 3        # GEGL Operation...
click 634 156 2        # the list of operations
shot gimp-operations 420x660+440+120
click 600 533 4        # Monochrome (imagefilters:monochrome)
keep_red "$(xdotool search --name "GEGL Operation" | head -n 1)" 1226 32 14 213 441 110 166
shot gimp-monochrome 1440x690+196+28
