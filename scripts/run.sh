#!/usr/bin/env bash
# The main job: builds the plug-ins (incrementally) and applies every plug-in
# through plughost, as a batch host would, to PICTURE (a PNG, JPEG, TIFF, GIF,
# WebP or BMP file) or, without one, to a sample picture it draws. The plug-ins run
# one after the other in a few plughost processes side by side, each of which
# reads the picture once and writes each result while its next plug-in runs.
# The results land in out/ in the
# picture's own format where it can hold them (a JPEG photo gives JPEG
# results, a GIF PNG ones), with a contact sheet made from reduced copies,
# so that its memory does not grow with the picture; they are named on
# screen, with the time the whole job took.
#   bash scripts/run.sh [PICTURE]
# RUN_BIN names another build's programs (then nothing is set up or built);
# RUN_OUT another folder for the results; RUN_PLUGINS some of the plug-ins
# (names from PLUGINS, separated by spaces) to run instead of all.
set -euo pipefail
start=$(date +%s.%N)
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
if [ -z "${RUN_BIN:-}" ]; then
  bash "$root/scripts/setup.sh"
  # Quiet when the build works; on a failure the build's own words, the
  # compiler's errors among them. A build with nothing to do says nothing.
  [ -f "$root/build/win32/build.ninja" ] && ninja -C "$root/build/win32" -n 2>/dev/null | grep -q 'no work to do' ||
    echo "Building the plug-ins and hosts (about a minute the first time)..."
  if ! built=$(bash "$root/scripts/build.sh" win32 2>&1); then
    printf '%s\n' "$built" >&2
    echo "run.sh: the build failed" >&2
    exit 1
  fi
fi

source "$root/scripts/wine-prefix.sh" "$root/build"
source "$root/scripts/plugins.sh"
wine_keep_session   # the session scripts/plughost keeps, warm for the next run too
bin=${RUN_BIN:-$root/build/win32/bin}
out=${RUN_OUT:-$root/out}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -f "$out/settings.ini"

if [ -z "$picture" ]; then
  picture="$out/sample.png"
  wine_run "$bin/samplegen.exe" "$(windows_path "$picture")"
  echo "Sample picture: $picture"
  title="Sample"
else
  echo "Picture: $picture"
  title=${picture##*/}
fi

# The results in the picture's own format where it can hold them; a GIF is
# read but not written.
extension=${picture##*.}
case ${extension,,} in
  jpg | jpeg) format=jpg; echo "Results: JPEG, as the picture is, at its quality and chroma sampling" ;;
  png) format=png; echo "Results: PNG, as the picture is" ;;
  tif | tiff) format=tif; echo "Results: TIFF, as the picture is" ;;
  bmp) format=bmp; echo "Results: BMP, as the picture is" ;;
  webp) format=webp; echo "Results: WebP, as the picture is, at the writer's default quality" ;;
  *) format=png; echo "Results: PNG (${extension^^} pictures are read but not written)" ;;
esac
stale=()
for name in original "${plugins[@]}"; do stale+=("$out/$name".{png,jpg,tif,bmp,webp}); done
rm -f "${stale[@]}"

# Each plug-in with the settings this run gives it (its about.txt): store
# values set before its dialog opens, then the dialog confirmed with OK as a
# user would. Flip cancelled writes the picture unchanged: the picture as
# plughost read it.
declare -A labels settings
for name in "${plugins[@]}"; do settings[$name]=$(main_job_options "$name"); done
cell=320x240   # one picture's room on the contact sheet
input=$(windows_path "$picture")
store=$(windows_path "$out/settings.ini")

# The original and the plug-ins in a few plughost processes side by side,
# about three turns each: each reads the picture itself and writes each
# result while its next plug-in runs, and the processes share the store
# (locked, each write a whole replacement of it). The turns are dealt out
# in the order of how long their results take to encode (on a photo: the
# larger the file, the longer), the costliest first, so that each process
# ends on a quick one and the slow ones are spread out; a plug-in not in
# that list counts as costly. A run of one plug-in stays one process, the
# original first. A result's time is from the processes' start until its
# line says it is written. Their messages go to files (one each): read
# through a pipe, they would keep the job waiting a second after plughost
# has ended.
encode_cost=(posterize contrast flip original negative soften monochrome emboss pixelize)
declare -A dll group
jobs=(original) dll[original]=$bin/flip.dll
turn_options() {   # turn_options NAME: the --each group of NAME's turn
  local name=$1
  if [ "$name" = original ]; then
    turn=(--each "$(windows_path "$bin/flip.dll")" "$(windows_path "$out/original.$format")" --dialog cancel)
  else
    # shellcheck disable=SC2206
    turn=(--each "$(windows_path "$bin/$name.dll")" "$(windows_path "$out/$name.$format")" --dialog ok ${settings[$name]:-})
  fi
}
names=()
for name in ${RUN_PLUGINS:-${plugins[@]}}; do
  [ -f "$bin/$name.dll" ] || { echo "run.sh: there is no $name.dll in $bin" >&2; continue; }
  [[ " ${names[*]} " == *" $name "* ]] && continue   # named twice: run once
  names+=("$name")
  jobs+=("$name") dll[$name]=$bin/$name.dll
done
processes=$(((${#jobs[@]} + 2) / 3))
((processes <= 3)) || processes=3
order=("${jobs[@]}")
if ((processes > 1)); then
  order=()
  for name in "${jobs[@]}"; do [[ " ${encode_cost[*]} " == *" $name "* ]] || order+=("$name"); done
  for name in "${encode_cost[@]}"; do [ -z "${dll[$name]:-}" ] || order+=("$name"); done
fi
for ((i = 0; i < ${#order[@]}; i++)); do group[${order[$i]}]=$((i % processes)); done
# Each result's time, or what went wrong in WORK/NAME.failed: its process's
# lines on that plug-in and output ("plughost: PLUGIN -> OUT: reason", said
# as "plughost: reason"), or, where it said nothing of them, all that process
# said (a picture it could not read without its name: said once, by the
# original's process). Then the reduced copy of each
# result for the sheet, made as it is decoded: the size hint has the JPEG
# decoder decode a JPEG at a fraction of its size (a third of the time of a
# whole decode reduced), and a reduced copy is no larger than the sheet's
# cell, so the sheet takes it as it is.
reduce() {   # reduce NAME
  local name=$1 result="$out/$1.$format" said="$work/said.${group[$1]}" written failure
  written=" -> $(windows_path "$result") ("
  failure="plughost: $(windows_path "${dll[$name]}") -> $(windows_path "$result"): "
  F=$failure awk '{ sub(/\r$/, "") } index($0, ENVIRON["F"]) == 1 { print "plughost: " substr($0, length(ENVIRON["F"]) + 1) }' \
    "$said.errors" >"$work/$name.failed"
  if ! grep -qF "$written" "$said" && [ ! -s "$work/$name.failed" ]; then
    I="plughost: $input: " awk '{ sub(/\r$/, ""); if (index($0, ENVIRON["I"]) == 1) $0 = substr($0, length(ENVIRON["I"]) + 1); print }' \
      "$said.errors" >"$work/$name.failed"
    [ -s "$work/$name.failed" ] || echo "plughost did not write $result" >"$work/$name.failed"
  fi
  [ -s "$work/$name.failed" ] && return
  convert -define jpeg:size=$cell "$result" -resize "$cell>" "$work/$name.miff" 2>"$work/$name.failed" &&
    rm -f "$work/$name.failed"
}

# Each result is reduced as soon as its process says it is written, while
# the plug-ins after it run; those never said are looked at once all have
# ended.
launched=${EPOCHREALTIME/./}
declare -a host reader line
for ((k = 0; k < processes; k++)); do
  turns=()
  for name in "${order[@]}"; do
    [ "${group[$name]}" = $k ] || continue
    turn_options "$name"
    turns+=("${turn[@]}")
  done
  : >"$work/said.$k"
  wine_run "$bin/plughost.exe" runs "$input" --store "$store" "${turns[@]}" >>"$work/said.$k" 2>"$work/said.$k.errors" &
  host[k]=$!
  exec {fd}<"$work/said.$k"
  reader[k]=$fd line[k]=""
done
# The captions, while they run; they go to montage, which reads % as an escape.
for name in "${plugins[@]}"; do
  caption=$(plugin_about "$name" "main job caption")
  labels[$name]=${caption//%/%%}
done
declare -A begun
running=1
while ((running)); do
  running=0
  for ((k = 0; k < processes; k++)); do
    [ -n "${reader[$k]}" ] || continue
    kill -0 "${host[$k]}" 2>/dev/null && running=1 || ended=1   # what it said before it ended is read below
    while IFS= read -r part <&"${reader[$k]}" || { line[k]+=$part; false; }; do
      line[k]+=$part
      for name in "${jobs[@]}"; do
        if [ "${group[$name]}" = $k ] && [ -z "${begun[$name]:-}" ] &&
          [[ ${line[$k]} == *" -> $(windows_path "$out/$name.$format") ("* ]]; then
          begun[$name]=1
          printf '%.1f' "$(((${EPOCHREALTIME/./} - launched) / 1000))e-3" >"$work/$name.time"
          reduce "$name" &
        fi
      done
      line[k]=""
    done
    if [ "${ended:-}" = 1 ]; then fd=${reader[$k]} && exec {fd}<&- && reader[k]=""; fi
    ended=""
  done
  ((running)) && sleep 0.02
done
for ((k = 0; k < processes; k++)); do wait "${host[$k]}" || true; done
for name in "${jobs[@]}"; do [ -n "${begun[$name]:-}" ] || reduce "$name" & done
wait

if [ -e "$work/original.failed" ]; then
  echo "run.sh: $picture: $(cat "$work/original.failed")" >&2
  exit 2
fi
sheet=(-label "$title" "$work/original.miff")
failed=0
for name in "${names[@]}"; do
  if [ -e "$work/$name.failed" ]; then
    echo "run.sh: $name: $(cat "$work/$name.failed")" >&2
    failed=1
    continue
  fi
  echo "  $name: $out/$name.$format ($(cat "$work/$name.time") s)"
  sheet+=(-label "${labels[$name]:-$name}" "$work/$name.miff")
done
[ $failed = 0 ] || exit 1

# One picture of the original and every result side by side, labelled; the
# reduced copies kept uncompressed, the sheet at zlib's level 3, which takes
# half the time of ImageMagick's default for a file 15 % larger.
montage -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 13 "${sheet[@]}" \
  -tile 3x -geometry "$cell+8+8" -background white -depth 8 -define png:compression-level=3 "$out/contact-sheet.png"
echo "Contact sheet: $out/contact-sheet.png"
echo "Results are in $out"
awk -v start="$start" -v now="$(date +%s.%N)" 'BEGIN { printf "Wall time: %.1f s\n", now - start }'
