#!/usr/bin/env bash
# plughost runs: several plug-ins on one picture in one process. Every
# result is the same bytes as the plug-in's own one-file run writes, with
# the same store values at the end; one plug-in's failure is said on its own
# line and the others are written; a picture that cannot be read or a plan
# that would lose a file writes and stores nothing; a plug-in that crashes
# fails only itself.
#   plughost_series_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" plughost-series "${1:-}"
source "$here/../../scripts/plugins.sh"
bin="${PLUGHOST_BIN:-$here/../../build/win32/bin}"
host() { timeout 300 bash "$here/../../scripts/wine-run.sh" "$bin/plughost.exe" "$@"; }
# The store's values, one "SECTION.KEY=VALUE" a line, in order.
store_values() { awk '/^\[/ { s = $0; next } /=/ { print s $0 }' "$1" | tr -d '\r' | sort; }
no_temporaries() { ! find . -name '~write-*.tmp' | grep -q .; }

im -size 60x40 plasma:fractal -seed 4 -depth 8 picture.png
im picture.png -quality 85 picture.jpg

# --- every plug-in with the main job's settings: the same bytes -------------
# Each turn: a name, its plug-in and its options; the original is Flip
# cancelled, and a plug-in run a second time takes its compiled-in settings,
# as its own process would, not those its first turn left it with. Each
# picture is run once through the series form and once per turn through the
# one-file form.
turns=("original|flip|--dialog cancel")
for name in "${plugins[@]}"; do turns+=("$name|$name|--dialog ok $(main_job_options "$name")"); done
turns+=("pixelize-again|pixelize|--dialog none")
for picture in picture.png picture.jpg; do
  extension=${picture##*.}
  mkdir -p "series-$extension" "alone-$extension"
  each=()
  for turn in "${turns[@]}"; do
    IFS='|' read -r name dll options <<<"$turn"
    # shellcheck disable=SC2206
    each+=(--each "$bin/$dll.dll" "series-$extension/$name.$extension" $options)
    # shellcheck disable=SC2086
    host run "$bin/$dll.dll" "$picture" "alone-$extension/$name.$extension" --store "alone-$extension/store.ini" \
      $options >/dev/null 2>&1
  done
  host runs "$picture" --store "series-$extension/store.ini" "${each[@]}" >said.txt 2>&1
  status=$?
  check "$picture: every plug-in in one process: exit 0 (was $status): $(tr -d '\r' <said.txt)" [ $status = 0 ]
  for turn in "${turns[@]}"; do
    name=${turn%%|*}
    check "$picture: $name's result is its one-file run's bytes" \
      cmp -s "series-$extension/$name.$extension" "alone-$extension/$name.$extension"
    check "$picture: $name's line says when it was written" \
      grep -qE " -> series-$extension/$name\\.$extension \\([0-9]+x[0-9]+\\) at [0-9.]+ s" said.txt
  done
  check "$picture: the store holds the same values as after the one-file runs" \
    [ "$(store_values "series-$extension/store.ini")" = "$(store_values "alone-$extension/store.ini")" ]
  check "$picture: the store is not empty" [ -n "$(store_values "series-$extension/store.ini")" ]
done

# --- one plug-in fails: said on its own line, the others written -------------
# Each: what fails, the failing turn (plug-in, output, options), the exit
# status, and plughost's line on it.
mkdir -p fail
broken=(
  "a plug-in that is not there|fail/nonesuch.dll|fail/x.png||$status_bad_plugin|plughost: fail/nonesuch.dll -> fail/x.png: no such plug-in file: fail/nonesuch.dll"
  "an output that cannot be written|$bin/negative.dll|fail/no/such/folder/x.png|--dialog none|$status_write_failed|plughost: $bin/negative.dll -> fail/no/such/folder/x.png: cannot write fail/no/such/folder/x.png: .*"
  "a rectangle outside the picture|$bin/negative.dll|fail/x.png|--dialog none --rect 0,0,100,100|$status_bad_picture|plughost: $bin/negative.dll -> fail/x.png: .*"
)
for entry in "${broken[@]}"; do
  IFS='|' read -r what dll output options expected line <<<"$entry"
  rm -f fail/*.png fail/store.ini
  # shellcheck disable=SC2086
  host runs picture.png --store fail/store.ini --each "$bin/pixelize.dll" fail/first.png --dialog ok \
    --set PIXELIZE.GRAIN=3 --each "$dll" "$output" $options --each "$bin/posterize.dll" fail/last.png --dialog ok \
    --set POSTERIZE.COLORS=3 >said.txt 2>&1
  status=$?
  tr -d '\r' <said.txt >lines.txt
  check "$what: exit $expected (was $status)" [ $status = "$expected" ]
  check "$what: said on its own line: $(cat lines.txt)" grep -qxE "$line" lines.txt
  check "$what: the plug-ins before and after it are written" test -s fail/first.png -a -s fail/last.png
  check "$what: their settings are stored" \
    [ "$(store_values fail/store.ini | grep -cE '^\[(PIXELIZE\]GRAIN=3|POSTERIZE\]COLORS=3)$')" = 2 ]
  check "$what: no temporary file left" no_temporaries
done

# A plug-in that is not there, its dialog to be driven: the store's hold for
# its turn ends with it, so a later plug-in's driven dialog still saves.
rm -f fail/*.png fail/store.ini
host runs picture.png --store fail/store.ini --each fail/nonesuch.dll fail/x.png --dialog ok \
  --each "$bin/posterize.dll" fail/last.png --dialog ok >said.txt 2>&1
status=$?
check "a plug-in not there, then a driven dialog: exit $status_bad_plugin (was $status)" [ $status = "$status_bad_plugin" ]
check "a plug-in not there, then a driven dialog: the dialog's values are stored: $(tr -d '\r' <said.txt)" \
  grep -q '^\[POSTERIZE\]' fail/store.ini

# --- nothing done: nothing written, nothing stored --------------------------
# Each: what is wrong, the picture, the outputs, the exit status.
head -c 300 picture.png >damaged.png
refusals=(
  "a picture that cannot be read|damaged.png|none/a.png none/b.png|$status_bad_picture"
  "an output that is the picture|picture.png|none/a.png picture.png|$status_usage"
  "two plug-ins writing to one file|picture.png|none/a.png none/a.png|$status_usage"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r what picture outputs expected <<<"$entry"
  read -r first second <<<"$outputs"
  rm -rf none && mkdir none
  cp picture.png kept.png
  host runs "$picture" --store none/store.ini --each "$bin/negative.dll" "$first" --dialog ok \
    --set NEGATIVE.COLORS=0 --each "$bin/flip.dll" "$second" --dialog ok >said.txt 2>&1
  status=$?
  check "$what: exit $expected (was $status): $(tr -d '\r' <said.txt)" [ $status = "$expected" ]
  check "$what: nothing written or stored" [ -z "$(ls none)" ]
  check "$what: the picture is unchanged" cmp -s picture.png kept.png
done

# --- a plug-in that crashes fails only itself ---------------------------------
# testfault.dll makes an access violation on a picture one pixel wide; the
# result before it is written whole, the one after it by a fresh process.
rm -rf crash && mkdir crash
im -size 1x3 xc:'rgb(10,20,30)' crash/narrow.png
host runs crash/narrow.png --dialog none --each "$bin/negative.dll" crash/before.png \
  --each "$bin/testplugins/testfault.dll" crash/fault.png --each "$bin/negative.dll" crash/after.png >said.txt 2>&1
status=$?
tr -d '\r' <said.txt >lines.txt
check "a crash: exit $status_bad_plugin (was $status)" [ $status = "$status_bad_plugin" ]
check "a crash: said with the plug-in and its output: $(cat lines.txt)" grep -qE \
  "^plughost: .*testfault.dll -> crash/fault.png: the plug-in failed: access violation at 0x[0-9A-F]{8} in testfault.dll$" \
  lines.txt
check "a crash: the crashed plug-in's output is not there" [ ! -e crash/fault.png ]
for name in before after; do
  check "a crash: $name.png written, the negative" \
    [ "$(convert "crash/$name.png" -format '%[pixel:p{0,0}]' info: 2>&1)" = "srgb(245,235,225)" ]
done
check "a crash: no temporary file left" no_temporaries

echo "$failures check(s) failed"
[ "$failures" = 0 ]
