#!/usr/bin/env bash
# Screenshots of hostapp under Xvfb, for docs/: the main window with a
# selection and its handles, the Image, Filters and View menus, each
# plug-in's settings dialog, a result, a picture with alpha over the
# checkerboard and the question before it is saved as JPEG, a large picture
# fitted to the window with its progress window, and the question before
# changes are lost. Writes docs/*.png and names them on screen.
#
# Windows on a real X server need Wine's X11 driver, so this uses a prefix of
# its own (build/x11/wineprefix) with Wine's own desktop, which draws the
# window frames that a bare X server has no window manager for.
# SHOTS_BIN, SHOTS_WINE_ROOT and SHOTS_DOCS name other binary, prefix and
# output folders (then nothing is built).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${SHOTS_BIN:-$root/build/win32/bin}
wine_root=${SHOTS_WINE_ROOT:-$root/build/x11}
docs=${SHOTS_DOCS:-$root/docs}

if [ "${1:-}" != "--inside" ]; then
  if [ -z "${SHOTS_BIN:-}" ]; then
    bash "$root/scripts/setup.sh"
    bash "$root/scripts/build.sh" win32 >/dev/null
  fi
  source "$root/scripts/desktop-prefix.sh"
  desktop_prefix "$wine_root" 1024x640
  exec timeout 600 xvfb-run -a -s "-screen 0 1024x640x24" bash "$0" --inside
fi

source "$root/scripts/wine-prefix.sh" "$wine_root"
work="$wine_root/work"
mkdir -p "$docs" "$work"
rm -f "$work/settings.ini"
export HOSTPREFS_FILE
HOSTPREFS_FILE=$(winepath -w "$work/settings.ini")
wine_session

remote() { WINE_RUN_TIMEOUT=60 wine_run "$bin/hostapp_remote.exe" "$@"; }
# The screen around hostapp's window, which its dialogs and progress windows
# sit over.
shot() {
  import -window root -crop "${2:-$geometry}" +repage "$docs/$1.png"
  echo "  $docs/$1.png"
}

WINE_RUN_TIMEOUT=60 wine_run "$bin/samplegen.exe" "$(winepath -w "$work/sample.bmp")" 560 420
WINE_RUN_TIMEOUT=60 wine_run "$bin/samplegen.exe" "$(winepath -w "$work/large.bmp")" 5000 4000
wine_run "$bin/hostapp.exe" "$(winepath -w "$work/sample.bmp")" >/dev/null 2>&1 &
remote sleep 1500
geometry=$(remote geometry | tr -d '\r')

echo "Screenshots:"
remote drag 60 40 380 290 sleep 300
shot hostapp-selection
remote menu i sleep 600
shot hostapp-image-menu
remote keys escape keys escape sleep 300
remote menu r sleep 600
shot hostapp-filters-menu
remote keys escape keys escape sleep 300
remote menu v sleep 600
shot hostapp-view-menu
remote keys escape keys escape sleep 300
remote menu f sleep 600
shot hostapp-file-menu
remote keys escape keys escape sleep 300
remote command copy command select-none command paste sleep 300
remote menu e sleep 600
shot hostapp-edit-menu
remote keys escape keys escape sleep 300
shot hostapp-paste
remote command undo sleep 300
remote post resize dialog sleep 500
shot hostapp-resize
remote click 2 sleep 300

# Each plug-in's dialog over the picture, then Cancel; a plug-in without a
# dialog is left out.
source "$root/scripts/plugins.sh"
for name in "${plugins[@]}"; do
  plugin_has_dialog "$name" && [ -f "$bin/$name.dll" ] || continue
  remote filter "$(plugin_label "$name")" dialog sleep 600
  shot "dialog-$name"
  remote click 2 sleep 300
done

# A result: Negative with its defaults on the selection.
if [ -f "$bin/negative.dll" ]; then
  remote filter "Negative..." dialog click 1 sleep 800
  shot hostapp-negative-result
  remote command undo sleep 300
fi

# A picture with alpha over the checkerboard: the sample fading out towards
# its right edge.
convert "$work/sample.bmp" -alpha set -channel A -fx '1-0.9*i/w' +channel "PNG32:$work/alpha.png"
remote open "$(winepath -w "$work/alpha.png")" sleep 600
shot hostapp-transparency
# Saving it as JPEG asks how to flatten it; Cancel (2) saves nothing. The
# save waits for the answer, so it runs beside the steps that answer it.
remote save "$(winepath -w "$work/alpha.jpg")" >/dev/null 2>&1 &
saving=$!
remote dialog sleep 500
shot hostapp-flatten-question
remote click 2
wait "$saving" || true

# A progress window: Soften on a large picture, which opens fitted to the
# window, lasts long enough to catch it.
remote open "$(winepath -w "$work/large.bmp")" command select-none filter Soften window "QAV Timer Dialog"
shot progress-window
remote sleep 1500
shot hostapp-fitted
# Exit with the change unsaved: the question, then Don't Save (7).
remote post exit dialog sleep 500
shot hostapp-save-question 1024x640+0+0
remote click 7 || true
wait
