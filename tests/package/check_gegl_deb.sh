#!/usr/bin/env bash
# The GEGL module's Debian package (gegl-imagefilters) as a user meets it:
# lintian finds no error; apt-get accepts it with the library's package;
# unpacked into a throwaway root it holds the module in GEGL's module folder
# and nothing else but its documentation; the system's gegl, pointed at that
# folder, finds all eight operations; and each operation with settings of its
# own gives the same pixels as the packaged imagefilters command with the
# same settings, options for properties. Where GIMP 3 is installed (Debian
# 13), GIMP itself applies each operation to a picture's layer in batch mode
# and exports it, with the command's pixels again.
#   check_gegl_deb.sh DIST WORK
set -uo pipefail
dist=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
problem() { echo "FAILED: $*"; failures=$((failures + 1)); }
version=$(head -n 1 "$here/../../VERSION")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs=()
for package in gegl-imagefilters libimagefilters1 imagefilters; do
  deb="$dist/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || { echo "FAILED: no $deb"; exit 1; }
  debs+=("$deb")
done

lintian --fail-on error "${debs[0]}" >"$work/lintian.txt" 2>&1 ||
  problem "lintian: $(grep -E '^E:' "$work/lintian.txt" | head -5)"
grep -E '^[EW]:' "$work/lintian.txt"
apt-get install --simulate -q "${debs[@]}" >"$work/apt.txt" 2>&1 ||
  problem "apt-get would not install them: $(tail -5 "$work/apt.txt")"

modules=$(pkg-config --variable=pluginsdir gegl-0.4)
[ "$modules" = "/usr/lib/$multiarch/gegl-0.4" ] || problem "GEGL's module folder is $modules"
files=$(dpkg-deb -c "${debs[0]}" | awk '$1 !~ /^d/ {print $6}' | grep -v '^\./usr/share/doc/')
[ "$files" = ".$modules/imagefilters-gegl.so" ] || problem "the package holds $(tr '\n' ' ' <<<"$files")"
root="$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root" || problem "cannot unpack $deb"; done
exports=$(nm -D --defined-only "$root$modules/imagefilters-gegl.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "gegl_module_query gegl_module_register " ] || problem "the module exports $exports"
# The filters come from the library's package, not from a copy inside the module.
readelf -d "$root$modules/imagefilters-gegl.so" | grep -q 'NEEDED.*\[libimagefilters\.so\.1\]' ||
  problem "the module does not load libimagefilters.so.1"

source "$here/../gegl/gegl_modules.sh"
use_module "$root$modules" "$work/modules" || exit 1
export LD_LIBRARY_PATH="$root/usr/lib/$multiarch" HOME="$work"
for op in emboss monochrome negative contrast pixelize posterize flip soften; do
  timeout 60 gegl --exists "imagefilters:$op" >/dev/null 2>&1 || problem "gegl does not find imagefilters:$op"
done

python3 "$here/../gegl/pictures.py" make "$work" || exit 1
# operation | GEGL properties | the command's options
runs="
emboss     | depth=4 angle=200 use-color=false       | --depth 4 --angle 200 --no-use-color
monochrome | preserve1=false preserve5=true range=60 color5=#e02020 | --preserve 5 --range 60 --color5 e02020
negative   | colors1=true colors3=true distance=40   | --colors 1,3 --distance 40
contrast   | stretch=140 shift=-15                   | --stretch 140 --shift -15
pixelize   | grain=7                                 | --grain 7
posterize  | colors=4                                | --colors 4
flip       | rotate=90 left-to-right=true            | --rotate 90 --left-to-right
soften     |                                         |
"
while IFS='|' read -r op properties options; do
  op=$(echo $op)
  [ -n "$op" ] || continue
  # shellcheck disable=SC2086
  timeout 120 gegl "$work/mixed.png" -o "$work/$op.gegl.png" -- "imagefilters:$op" $properties \
    >"$work/$op.gegl.log" 2>&1 || { problem "gegl failed on imagefilters:$op: $(tail -3 "$work/$op.gegl.log")"; continue; }
  # shellcheck disable=SC2086
  timeout 120 "$root/usr/bin/imagefilters" "$op" "$work/mixed.png" "$work/$op.command.png" $options \
    >"$work/$op.command.log" 2>&1 || { problem "the command failed on $op: $(tail -3 "$work/$op.command.log")"; continue; }
  python3 "$here/../gegl/pictures.py" rgba "$work/$op.gegl.png" "$work/$op.gegl.raw" &&
    python3 "$here/../gegl/pictures.py" rgba "$work/$op.command.png" "$work/$op.command.raw" &&
    cmp -s "$work/$op.gegl.raw" "$work/$op.command.raw" ||
    problem "imagefilters:$op $(echo $properties) differs from the command's $op $(echo $options)"
done <<<"$runs"

bash "$here/../gegl/gimp_batch_test.sh" "$root$modules" "$root/usr/bin/imagefilters"
case $? in
  0) ;;
  77) echo "GIMP: GIMP 3 is not installed here, so GIMP did not apply the operations" ;;
  *) problem "GIMP's results are not the command's" ;;
esac

[ "$failures" = 0 ] && echo "gegl-imagefilters: the module is where GEGL looks, and its eight operations give the command's pixels"
exit $((failures > 0))
