#!/usr/bin/env bash
# The main job: builds the plug-ins (incrementally) and applies every plug-in
# through plughost, as a batch host would, to PICTURE (a PNG, JPEG, TIFF, GIF
# or BMP file) or, without one, to a sample picture it draws. The results
# land in out/ as PNG files, with a contact sheet, and are named on screen.
#   bash scripts/run.sh [PICTURE]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -gt 1 ]; then
  echo "usage: bash scripts/run.sh [PICTURE]" >&2
  exit 1
fi
picture=""
if [ $# -eq 1 ]; then
  picture=$(realpath -- "$1" 2>/dev/null) || picture=""
  if [ -z "$picture" ] || [ ! -f "$picture" ]; then
    echo "run.sh: no such picture file: $1" >&2
    exit 1
  fi
fi
bash "$root/scripts/setup.sh"
# Quiet when the build works; on a failure the build's own words, the
# compiler's errors among them.
if ! built=$(bash "$root/scripts/build.sh" win32 2>&1); then
  printf '%s\n' "$built" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_start_server
trap 'wineserver -k 2>/dev/null' EXIT
bin="$root/build/win32/bin"
out="$root/out"
mkdir -p "$out"
rm -f "$out/settings.ini"
wine_run() { timeout 300 wine "$@"; }

if [ -z "$picture" ]; then
  picture="$out/sample.png"
  wine_run "$bin/samplegen.exe" "$(winepath -w "$picture")"
  echo "Sample picture: $picture"
  title="Sample"
else
  echo "Picture: $picture"
  title=$(basename -- "$picture")
fi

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
# Flip cancelled writes the picture unchanged: the picture as plughost read it.
input=$(winepath -w "$picture")
if ! said=$(wine_run "$bin/plughost.exe" run "$(winepath -w "$bin/flip.dll")" "$input" \
  "$(winepath -w "$out/original.png")" --dialog cancel 2>&1 >/dev/null); then
  echo "run.sh: $picture: ${said#"plughost: $input: "}" >&2
  exit 2
fi
sheet=(-label "$title" "$out/original.png")
for name in soften negative emboss monochrome contrast pixelize posterize flip; do
  dll="$bin/$name.dll"
  [ -f "$dll" ] || continue
  result="$out/$name.png"
  # shellcheck disable=SC2086
  wine_run "$bin/plughost.exe" run "$(winepath -w "$dll")" "$input" \
    "$(winepath -w "$result")" --dialog ok --store "$(winepath -w "$out/settings.ini")" ${settings[$name]} >/dev/null
  echo "  $name: $result"
  sheet+=(-label "${labels[$name]}" "$result")
done

# One picture of the original and every result side by side, labelled.
montage -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 "${sheet[@]}" \
  -tile 3x -geometry 320x240+8+8 -background white "$out/contact-sheet.png"
echo "Contact sheet: $out/contact-sheet.png"
echo "Results are in $out"
