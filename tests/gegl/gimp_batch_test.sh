#!/usr/bin/env bash
# GIMP 3 itself, in batch mode without a display: for each operation of the
# GEGL module, gimp-console opens a test picture, merges the operation with
# settings of its own into its layer as a filter and exports it as PNG; the
# pixels must equal the imagefilters command's with the same settings.
#   gimp_batch_test.sh MODULE_DIR IMAGEFILTERS
# MODULE_DIR holds imagefilters-gegl.so, which GIMP's GEGL loads beside
# GEGL's own modules and instead of any installed copy; IMAGEFILTERS is the command (its library beside it or
# on LD_LIBRARY_PATH). Exits 77 (skipped) where there is no GIMP 3: GIMP
# 2.10's batch mode has no call that applies or lists GEGL operations.
set -uo pipefail
module_dir=$(cd "$1" && pwd)
command=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pictures="$here/pictures.py"
if ! command -v gimp-console-3.0 >/dev/null; then
  echo "skipped: no GIMP 3 here ($(gimp-console-2.10 --version 2>/dev/null || echo 'no GIMP at all'))"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
source "$here/gegl_modules.sh"
use_module "$module_dir" "$work/modules" || exit 1
python3 "$pictures" make "$work" || exit 1

# operation | picture | the filter's arguments in Script-Fu | the command's options
# GIMP keeps a layer's size when a filter is merged into it, so a quarter
# turn is shown on the square picture.
cases="
emboss     | mixed  | \"depth\" 3 \"angle\" 200 \"use-color\" FALSE            | --depth 3 --angle 200 --no-use-color
emboss     | opaque | \"depth\" 6 \"color\" \"#3366cc\"                          | --depth 6 --color 3366cc
monochrome | mixed  | \"range\" 40 \"preserve1\" FALSE \"preserve3\" TRUE \"color3\" \"#00c000\" | --preserve 3 --range 40 --color3 00c000
negative   | mixed  | \"colors1\" TRUE \"colors3\" TRUE \"distance\" 40 \"ramp\" TRUE | --colors 1,3 --distance 40 --ramp
contrast   | mixed  | \"stretch\" 140 \"shift\" -15                           | --stretch 140 --shift -15
pixelize   | mixed  | \"grain\" 7                                              | --grain 7
posterize  | mixed  | \"colors\" 4                                             | --colors 4
flip       | square | \"rotate\" \"90\" \"left-to-right\" TRUE                  | --rotate 90 --left-to-right
flip       | mixed  | \"rotate\" \"180\" \"top-to-bottom\" TRUE                 | --rotate 180 --top-to-bottom
soften     | mixed  |                                                          |
"
ops=() pictures_of=() arguments_of=() options_of=()
while IFS='|' read -r op picture arguments options; do
  op=$(echo $op)
  [ -n "$op" ] || continue
  ops+=("$op") pictures_of+=("$(echo $picture)") arguments_of+=("$arguments") options_of+=("$options")
done <<<"$cases"
batch=()
for n in "${!ops[@]}"; do
  batch+=(-b "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$work/${pictures_of[n]}.png\")))
                     (layer (vector-ref (car (gimp-image-get-layers image)) 0)))
                (gimp-drawable-merge-new-filter layer \"imagefilters:${ops[n]}\" 0 LAYER-MODE-REPLACE 1.0
                                                ${arguments_of[n]})
                (file-png-export #:run-mode RUN-NONINTERACTIVE #:image image #:file \"$work/gimp-$n.png\"
                                 #:save-transparent TRUE))")
done
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  timeout 300 gimp-console-3.0 -i -d -f --batch-interpreter=plug-in-script-fu-eval "${batch[@]}" -b "(gimp-quit 0)" \
  >"$work/gimp.log" 2>&1
echo "gimp-console-3.0 ended with $? ($(gimp-console-3.0 --version))"

failed=0
for n in "${!ops[@]}"; do
  op=${ops[n]} picture=${pictures_of[n]} arguments=${arguments_of[n]} options=${options_of[n]}
  what="GIMP: imagefilters:$op $(echo $arguments) on $picture.png"
  if [ ! -s "$work/gimp-$n.png" ]; then
    echo "FAIL $what: GIMP exported nothing"; failed=$((failed + 1)); continue
  fi
  # shellcheck disable=SC2086
  if ! timeout 60 "$command" "$op" "$work/$picture.png" "$work/command-$n.png" $options >"$work/command-$n.log" 2>&1; then
    echo "FAIL $what: the command failed: $(cat "$work/command-$n.log")"; failed=$((failed + 1)); continue
  fi
  python3 "$pictures" rgba "$work/gimp-$n.png" "$work/gimp-$n.raw"
  python3 "$pictures" rgba "$work/command-$n.png" "$work/command-$n.raw"
  if cmp -s "$work/gimp-$n.raw" "$work/command-$n.raw"; then
    echo "ok   $what ($(head -n 1 "$work/gimp-$n.raw"))"
  else
    echo "FAIL $what: GIMP's $(head -n 1 "$work/gimp-$n.raw") differs from the command's $(head -n 1 "$work/command-$n.raw")"
    failed=$((failed + 1))
  fi
done
[ "$failed" = 0 ] || grep -v "resource name is invalid" "$work/gimp.log" | tail -n 20
[ "$failed" = 0 ]
