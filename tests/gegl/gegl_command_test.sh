#!/usr/bin/env bash
# Every operation of the GEGL module through the real gegl command, on the
# test pictures, with the dialogs' defaults and with other settings, and the
# result compared byte for byte (8-bit RGBA) with what libimagefilters makes
# of the same picture and settings.
#   gegl_command_test.sh MODULE_DIR LIBRARY_APPLY
# MODULE_DIR holds imagefilters-gegl.so, which GEGL loads beside its own
# modules and instead of any installed copy.
# GEGL_PRELOAD names a library the gegl processes load first (the
# sanitizers' runtime, for a module built with them).
set -euo pipefail
module_dir=$(cd "$1" && pwd)
apply=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pictures="$here/pictures.py"

work=$(mktemp -d)
trap "${KEEP_WORK:+:} rm -rf \"$work\"" EXIT
source "$here/gegl_modules.sh"
use_module "$module_dir" "$work/modules"
export XDG_CACHE_HOME="$work/cache" HOME="$work"
python3 "$pictures" make "$work"
gegl=(env "LD_PRELOAD=${GEGL_PRELOAD:-}" gegl)

# gegl runs a chain with an operation it does not know as a plain copy,
# with success: every operation must be there first.
for op in emboss monochrome negative contrast pixelize posterize flip soften; do
  timeout 60 "${gegl[@]}" --exists "imagefilters:$op" >/dev/null 2>&1 ||
    { echo "FAIL gegl does not find imagefilters:$op in $module_dir"; exit 1; }
done

# operation | GEGL properties | the same settings for libimagefilters
# (colours there 0x00BBGGRR, arrays from 0, Negative's colours a mask).
cases="
emboss     |                                                  |
emboss     | depth=5 angle=120 use-color=false                | depth=5 angle=120 use-color=0
emboss     | depth=3 stone=4 seed=99 color=#3366cc            | depth=3 stone=4 clock=99 color=0xCC6633
emboss     | stone=10 seed=4000000000 angle=300 use-color=false | stone=10 clock=-294967296 angle=300 use-color=0
monochrome |                                                  |
monochrome | range=40 preserve1=false preserve3=true color3=#00c000 | range=40 preserve[0]=0 preserve[2]=1 color[2]=0x00C000
monochrome | ramp=true range=90 preserve2=true color2=#ff8000 | ramp=1 range=90 preserve[1]=1 color[1]=0x0080FF
negative   |                                                  |
negative   | colors3=true colors5=true distance=40          | colors=0x14 distance=40
negative   | colors2=true ramp=true distance=60 color2=#808080 | colors=0x02 ramp=1 distance=60 color[1]=0x808080
contrast   |                                                  |
contrast   | stretch=150 shift=-20                            | stretch=150 shift=-20
contrast   | stretch=60 shift=35                              | stretch=60 shift=35
pixelize   |                                                  |
pixelize   | grain=5                                          | grain=5
pixelize   | grain=32                                         | grain=32
posterize  |                                                  |
posterize  | colors=3                                         | colors=3
posterize  | colors=7                                         | colors=7
flip       |                                                  |
flip       | rotate=90 top-to-bottom=true                     | rotate=90 top-to-bottom=1
flip       | rotate=270 left-to-right=true                    | rotate=270 left-to-right=1
flip       | rotate=180 top-to-bottom=true left-to-right=true | rotate=180 top-to-bottom=1 left-to-right=1
soften     |                                                  |
"

failed=0
runs=0
while IFS='|' read -r op properties settings; do
  op=$(echo $op)
  [ -n "$op" ] || continue
  for picture in mixed opaque; do
    runs=$((runs + 1))
    name="$op-$runs-$picture"
    what="imagefilters:$op $(echo $properties) on $picture.png"
    # shellcheck disable=SC2086
    if ! timeout 120 "${gegl[@]}" "$work/$picture.png" -o "$work/$name.png" -- "imagefilters:$op" $properties \
         >"$work/$name.log" 2>&1 || [ ! -s "$work/$name.png" ]; then
      echo "FAIL $what: gegl made no picture"; sed 's/^/  /' "$work/$name.log"; failed=$((failed + 1)); continue
    fi
    if grep -q "WARNING\|CRITICAL\|No such op" <(grep -v "gegl_tile_cache_destroy\|GeglBuffers leaked" "$work/$name.log"); then
      echo "FAIL $what: GEGL complained"; sed 's/^/  /' "$work/$name.log"; failed=$((failed + 1)); continue
    fi
    python3 "$pictures" rgba "$work/$picture.png" "$work/$picture.raw"
    python3 "$pictures" rgba "$work/$name.png" "$work/$name.gegl.raw"
    # shellcheck disable=SC2086
    if ! timeout 60 "$apply" "$op" "$work/$picture.raw" "$work/$name.library.raw" $settings; then
      echo "FAIL $what: the library refused"; failed=$((failed + 1)); continue
    fi
    if cmp -s "$work/$name.gegl.raw" "$work/$name.library.raw"; then
      echo "ok   $what ($(head -n 1 "$work/$name.gegl.raw"))"
    else
      echo "FAIL $what: GEGL's $(head -n 1 "$work/$name.gegl.raw") differs from the library's" \
           "$(head -n 1 "$work/$name.library.raw"): $(cmp "$work/$name.gegl.raw" "$work/$name.library.raw" | head -n 1)"
      failed=$((failed + 1))
    fi
  done
done <<<"$cases"

echo "$((runs - failed)) of $runs runs equal the library's"
[ "$failed" = 0 ]
