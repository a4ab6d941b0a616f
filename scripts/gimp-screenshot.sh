#!/usr/bin/env bash
# Screenshots of GIMP 2.10 under Xvfb with the GEGL module: its GEGL
# Operation tool listing the eight operations among GEGL's own
# (docs/gimp-operations.png), and Monochrome in that dialog keeping the red
# of a rose (docs/gimp-monochrome.png).
# Installs GIMP and xdotool when missing (GIMP 2.10 on Debian 12: about 190 MB),
# builds the module without the sanitizers and gives it to GIMP as the
# user's own GEGL module, in a home folder of its own.
#
# GIMP runs without a window manager, so its windows sit where GIMP puts
# them on a 1640 x 800 screen; the clicks below are made for that layout
# (the main window at 200,32, the dialog moved beside it).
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
  mkdir -p "$work/home" "$work/share/gegl-0.4/plug-ins" "$docs"
  ln -s "$build/gegl-module/imagefilters-gegl.so" "$work/share/gegl-0.4/plug-ins/"
  convert rose: -filter Lanczos -resize 560x "$work/rose.png"
  HOME="$work/home" XDG_DATA_HOME="$work/share" SHOT_WORK="$work" SHOTS_DOCS="$docs" \
    timeout 300 xvfb-run -a -s "-screen 0 1640x800x24" bash "$0" --inside
  exit
fi

gimp-2.10 -n -d -s "$SHOT_WORK/rose.png" >"$SHOT_WORK/gimp.log" 2>&1 &
gimp=$!
trap 'kill $gimp 2>/dev/null || true' EXIT
for _ in $(seq 60); do
  xdotool search --name "GIMP" >/dev/null 2>&1 && break
  sleep 1
done
sleep 8
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
click 566 45           # Tools
click 634 198 3        # GEGL Operation...
click 634 156 2        # the list of operations
import -window root -crop 420x660+440+120 +repage "$SHOTS_DOCS/gimp-operations.png"
echo "  $SHOTS_DOCS/gimp-operations.png"
click 600 533 4        # Monochrome (imagefilters:monochrome)
dialog=$(xdotool search --name "GEGL Operation" | head -n 1)
x=1226 y=32
xdotool windowmove "$dialog" $x $y
sleep 2
click $((x + 14)) $((y + 213))    # Preserve Color 1 off
click $((x + 14)) $((y + 441))    # Preserve Color 5 (red) on
click $((x + 110)) $((y + 166)) 6 # Range
import -window root -crop 1440x690+196+28 +repage "$SHOTS_DOCS/gimp-monochrome.png"
echo "  $SHOTS_DOCS/gimp-monochrome.png"
