#!/usr/bin/env bash
# The main job: builds the plug-ins (incrementally), draws the sample picture
# and applies every plug-in to it through plughost, as a batch host would.
# The results land in out/ and are named on screen.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" win32 >/dev/null

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_start_server
trap 'wineserver -k 2>/dev/null' EXIT
bin="$root/build/win32/bin"
out="$root/out"
mkdir -p "$out"
rm -f "$out/settings.ini"
wine_run() { timeout 300 wine "$@"; }

wine_run "$bin/samplegen.exe" "$(winepath -w "$out/sample.bmp")"
echo "Sample picture: $out/sample.bmp"

# Each plug-in with the settings this run gives it: store values set before
# its dialog opens, then the dialog confirmed with OK as a user would.
declare -A labels=([soften]="Soften" [negative]="Negative" [emboss]="Emboss, depth 3" [monochrome]="Monochrome, keeps black and blue"
  [contrast]="Contrast 150%%, shift -10%%" [pixelize]="Pixelize, grain 12" [posterize]="Posterize, 4 levels"
  [flip]="Flip, 90 degrees")
declare -A settings=(
  [soften]=""
  [negative]="--set NEGATIVE.COLORS=0"
  [emboss]="--set EMBOSS.DEPTH=3 --set EMBOSS.STONE=0"
  [monochrome]="--set MONOCHROME.RANGE=60 --set MONOCHROME.ENABLE2=1"
  [contrast]="--set CONTRAST.STRETCH=150 --set CONTRAST.SHIFT=-10"
  [pixelize]="--set PIXELIZE.GRAIN=12"
  [posterize]="--set POSTERIZE.COLORS=4"
  [flip]="--click 202"
)
sheet=(-label "Sample" "$out/sample.bmp")
for name in soften negative emboss monochrome contrast pixelize posterize flip; do
  dll="$bin/$name.dll"
  [ -f "$dll" ] || continue
  result="$out/$name.bmp"
  # shellcheck disable=SC2086
  wine_run "$bin/plughost.exe" run "$(winepath -w "$dll")" "$(winepath -w "$out/sample.bmp")" \
    "$(winepath -w "$result")" --dialog ok --store "$(winepath -w "$out/settings.ini")" ${settings[$name]} >/dev/null
  echo "  $name: $result"
  sheet+=(-label "${labels[$name]}" "$result")
done

# One picture of the sample and every result side by side, labelled.
montage -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 "${sheet[@]}" \
  -tile 3x -geometry 320x240+8+8 -background white "$out/contact-sheet.png"
echo "Contact sheet: $out/contact-sheet.png"
echo "Results are in $out"
