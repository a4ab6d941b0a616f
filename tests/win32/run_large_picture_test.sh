#!/usr/bin/env bash
# The main job on a 24-megapixel JPEG photo made here: it ends well, with
# every result a JPEG of the picture's size (Flip's turned), a contact sheet
# of reduced pictures (small whatever the picture's size), the store with
# every plug-in's settings, and says the results' format and its wall time
# on screen. RUN_BIN names the build.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo="$here/../.."
work=$(mktemp -d "${TMPDIR:-/tmp}/run-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

convert -size 1500x1000 -seed 11 plasma:fractal -resize '6000x4000!' -quality 90 "$work/photo.jpg" || exit 1
RUN_OUT="$work/out" timeout 600 bash "$repo/scripts/run.sh" "$work/photo.jpg" >"$work/stdout" 2>"$work/stderr"
status=$?
check "exit 0 (it is $status)" '[ $status = 0 ]'
source "$repo/scripts/plugins.sh"
for name in original "${plugins[@]}"; do
  expected=6000x4000
  [ "$name" = flip ] && expected=4000x6000   # turned 90 degrees
  size=$(identify -format '%m %wx%h' "$work/out/$name.jpg" 2>/dev/null)
  check "$name.jpg is a JPEG of $expected (it is: ${size:-missing})" '[ "$size" = "JPEG $expected" ]'
done
sheet=$(identify -format '%wx%h' "$work/out/contact-sheet.png" 2>/dev/null)
bytes=$(stat -c %s "$work/out/contact-sheet.png" 2>/dev/null || echo 0)
check "the contact sheet is small: ${sheet:-missing}, $bytes bytes" \
  '[ -n "$sheet" ] && [ "${sheet%x*}" -le 1100 ] && [ "${sheet#*x}" -le 1100 ] && [ "$bytes" -lt 3000000 ]'
# The plug-ins run in processes side by side that share the store: at the
# end it holds every value the job sets, and a section for every plug-in
# that has one.
store_values() { awk '/^\[/ { s = $0; next } /=/ { print s $0 }' "$1" | tr -d '\r'; }
values=$(store_values "$work/out/settings.ini" 2>/dev/null)
for name in "${plugins[@]}"; do
  for word in $(main_job_options "$name"); do
    [[ $word == *.*=* ]] || continue
    section=${word%%.*} value=${word#*.}
    check "the store holds $word" 'grep -qxF "[$section]$value" <<<"$values"'
  done
  section=$(plugin_section "$name")
  [ -z "$section" ] || check "the store has a [$section] section" 'grep -qF "[$section]" <<<"$values"'
done
check "the results' format is said" 'grep -q "^Results: JPEG" "$work/stdout"'
check "the contact sheet is named" 'grep -qx "Contact sheet: $work/out/contact-sheet.png" "$work/stdout"'
check "the wall time is said" 'grep -qE "^Wall time: [0-9.]+ s$" "$work/stdout"'
if [ $failures != 0 ]; then
  echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
fi
[ $failures = 0 ]
