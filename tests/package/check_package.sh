#!/usr/bin/env bash
# Checks the packages that scripts/package.sh wrote to DIST as a user gets
# them: each zip unpacked into an empty folder under WORK.
#   check_package.sh contents|versions|runs|hostapp DIST BIN WORK
#     contents  exactly the files each package should hold, checksums that
#               match, the same plug-ins in both packages, with the exports
#               of the build's
#     versions  every DLL and program carries a version resource with the
#               project's version, read back the way Windows reads it
#     runs      every plug-in of either package, run by the try-out
#               package's plughost from its folder, changes a picture exactly
#               as the plug-in of the build does
#     hostapp   the try-out package's hostapp runs one from its plugins folder
# BIN is the win32 build's bin folder (version_details, samplegen and the
# reference plughost and plug-ins).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# = 4 ] || { echo "usage: check_package.sh contents|versions|runs|hostapp DIST BIN WORK" >&2; exit 2; }
mode=$1 dist=$2 bin=$3 work=$4
source "$root/scripts/wine-prefix.sh" "${PROJECT_WINE_ROOT:-$root/build}"
source "$root/scripts/plugins.sh"
export WINE_RUN_TIMEOUT=120
windows() { winepath -w "$1" 2>/dev/null; }

version=$(head -n 1 "$root/VERSION")
plugin_package=image-filter-plugins-$version-win32
tryout_package=image-filter-plugins-tryout-$version-win32

problems=0
problem() { echo "PROBLEM: $*"; problems=$((problems + 1)); }

rm -rf "$work"
mkdir -p "$work"
for package in "$plugin_package" "$tryout_package"; do
  zip="$dist/$package.zip"
  [ -f "$zip" ] || { echo "PROBLEM: $zip is missing"; exit 1; }
  mkdir "$work/$package.unpacked"
  unzip -q "$zip" -d "$work/$package.unpacked" || { echo "PROBLEM: $zip does not unpack"; exit 1; }
done
p="$work/$plugin_package.unpacked/$plugin_package"
t="$work/$tryout_package.unpacked/$tryout_package"

files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

check_contents() {
  local expected
  expected=$(printf '%s\n' INSTALL.txt LICENSE.txt SHA256SUMS "${plugins[@]/%/.dll}" | LC_ALL=C sort)
  [ "$(files_in "$work/$plugin_package.unpacked")" = "$(sed "s|^|$plugin_package/|" <<<"$expected")" ] ||
    problem "the plug-in package holds: $(files_in "$work/$plugin_package.unpacked" | tr '\n' ' ')"
  expected=$( (printf '%s\n' README.txt LICENSE.txt SHA256SUMS plughost.exe hostapp.exe hostapp_remote.exe \
                 hostcore.dll hostprefs.dll hostctls.dll; printf 'plugins/%s.dll\n' "${plugins[@]}"
                 printf 'licences/%s.txt\n' giflib libjpeg-turbo libjpeg-turbo-ijg libpng libtiff libwebp libwebp-patents zlib) | LC_ALL=C sort)
  [ "$(files_in "$work/$tryout_package.unpacked")" = "$(sed "s|^|$tryout_package/|" <<<"$expected")" ] ||
    problem "the try-out package holds: $(files_in "$work/$tryout_package.unpacked" | tr '\n' ' ')"

  # Every file but SHA256SUMS is listed once, and every checksum matches.
  for folder in "$p" "$t"; do
    [ -f "$folder/SHA256SUMS" ] || { problem "no SHA256SUMS in $folder"; continue; }
    [ "$(awk '{print $2}' "$folder/SHA256SUMS" | LC_ALL=C sort)" = "$(files_in "$folder" | grep -vx SHA256SUMS)" ] ||
      problem "$(basename "$folder")/SHA256SUMS does not list exactly the package's other files"
    (cd "$folder" && sha256sum --check --strict --quiet SHA256SUMS) || problem "checksums of $(basename "$folder") do not match"
  done
  (cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || problem "dist/SHA256SUMS does not match the zips"

  # Shipped without debugging symbols, a plug-in keeps every export of the build's.
  exports() { i686-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p'; }
  for name in "${plugins[@]}"; do
    cmp -s "$p/$name.dll" "$t/plugins/$name.dll" || problem "$name.dll differs between the two packages"
    [ -n "$(exports "$p/$name.dll")" ] && [ "$(exports "$p/$name.dll")" = "$(exports "$bin/$name.dll")" ] ||
      problem "$name.dll of the package does not export what the build's does"
  done
  grep -q "Plug-ins $version for 32-bit Windows" "$p/INSTALL.txt" || problem "INSTALL.txt does not name version $version"
  for library in hostcore.dll hostprefs.dll hostctls.dll; do
    grep -q "$library" "$p/INSTALL.txt" || problem "INSTALL.txt does not name $library"
  done
  grep -q "^Copyright (c) .* The Image Filter Plug-ins authors" "$p/LICENSE.txt" || problem "LICENSE.txt lacks its copyright line"
  # The licences of the libraries linked into the hosts, each its own text.
  grep -qi "libpng" "$t/licences/libpng.txt" || problem "licences/libpng.txt is not libpng's licence"
  grep -qi "Jean-loup Gailly" "$t/licences/zlib.txt" || problem "licences/zlib.txt is not zlib's licence"
  grep -qi "libjpeg-turbo" "$t/licences/libjpeg-turbo.txt" || problem "licences/libjpeg-turbo.txt is not libjpeg-turbo's licence"
  grep -qi "Independent JPEG Group" "$t/licences/libjpeg-turbo-ijg.txt" || problem "licences/libjpeg-turbo-ijg.txt is not the IJG licence"
  grep -qi "Sam Leffler" "$t/licences/libtiff.txt" || problem "licences/libtiff.txt is not libtiff's licence"
  grep -qi "Eric S. Raymond" "$t/licences/giflib.txt" || problem "licences/giflib.txt is not giflib's licence"
  grep -q "Copyright (c) 2010, Google Inc" "$t/licences/libwebp.txt" || problem "licences/libwebp.txt is not libwebp's licence"
  grep -q "Additional IP Rights Grant (Patents)" "$t/licences/libwebp-patents.txt" ||
    problem "licences/libwebp-patents.txt is not libwebp's patent grant"
}

check_versions() {
  local files=() output
  for name in "${plugins[@]}"; do files+=("$(windows "$p/$name.dll")"); done
  for file in hostcore.dll hostprefs.dll hostctls.dll plughost.exe hostapp.exe hostapp_remote.exe; do
    files+=("$(windows "$t/$file")")
  done
  output=$(wine_run "$bin/version_details.exe" --expect "$version" "${files[@]}" | tr -d '\r')
  local status=$?
  echo "$output" | tee "$work/details.txt"
  [ "$status" = 0 ] || problem "version_details found the problems above"
  # A plug-in's description names its filter.
  for name in "${plugins[@]}"; do
    local filter="${name^}"
    awk -v file="$name.dll" -v want="  File description: $filter filter plug-in" '
      !/^  / { n = split($0, parts, /[\\\/]/); current = parts[n]; next }
      current == file && $0 == want { found = 1 }
      END { exit !found }' "$work/details.txt" || problem "$name.dll does not describe itself as \"$filter filter plug-in\""
  done
}

# The settings each run gets: the main job's, with which every filter
# changes the picture (the defaults of some would leave it as it is).
declare -A settings
for name in "${plugins[@]}"; do settings[$name]=$(main_job_options "$name"); done

# The sample picture, and NAME's result on it from the build's own plughost
# and plug-in, which the packaged runs must equal.
sample="$work/sample.bmp"
draw_sample() { wine_run "$bin/samplegen.exe" "$(windows "$sample")" >/dev/null || { problem "samplegen failed"; return 1; }; }
build_result() {
  local name=$1
  # shellcheck disable=SC2086
  wine_run "$bin/plughost.exe" run "$(windows "$bin/$name.dll")" "$(windows "$sample")" \
    "$(windows "$work/$name.build.bmp")" --dialog ok --store "$(windows "$work/$name.build.ini")" \
    ${settings[$name]:-} >/dev/null || { problem "$name.dll of the build failed in plughost"; return 1; }
  ! cmp -s "$sample" "$work/$name.build.bmp" || { problem "$name.dll left the picture as it was"; return 1; }
}

check_runs() {
  draw_sample || return
  local name kind dll result
  for name in "${plugins[@]}"; do
    build_result "$name" || continue
    for kind in plugins tryout; do
      # Run from the try-out folder, as a user runs it: a plug-in of the
      # plug-in package finds the host libraries beside plughost.exe.
      if [ "$kind" = plugins ]; then dll=$(windows "$p/$name.dll"); else dll="plugins\\$name.dll"; fi
      result="$work/$name.$kind.bmp"
      # shellcheck disable=SC2086
      (cd "$t" && wine_run ./plughost.exe run "$dll" "$(windows "$sample")" "$(windows "$result")" --dialog ok \
         --store "$(windows "$work/$name.$kind.ini")" ${settings[$name]:-} >/dev/null) ||
        { problem "$name.dll of the $kind package failed in plughost"; continue; }
      cmp -s "$work/$name.build.bmp" "$result" || problem "$name.dll of the $kind package gave another picture than the build's"
    done
    echo "$name.dll: ran from both packages"
  done
  check_limits_words
}

# README.txt states the size limits in the words plughost refuses a picture
# beyond them with, taken from the try-out package's plughost: a BMP header
# of 40000 x 40000 pixels, which it refuses from its first bytes.
check_limits_words() {
  local big="$work/big.bmp" said limits
  python3 - "$big" <<'PY' || { problem "cannot make a BMP header"; return; }
import struct, sys
header = b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 40000, 40000, 1, 24, 0, 0, 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header)
PY
  said=$(cd "$t" && wine_run ./plughost.exe run plugins\\soften.dll "$(windows "$big")" "$(windows "$work/big.out.bmp")" \
           --dialog none 2>&1 | tr -d '\r')
  limits=$(sed -nE 's/.*(larger|more) than (.*pixels).*/\2/p' <<<"$said" | head -n 1)
  [ -n "$limits" ] || { problem "plughost did not refuse a 40000 x 40000 picture with the limits: $said"; return; }
  grep -qF "$limits" <<<"$(tr -d '\r' <"$t/README.txt" | tr '\n' ' ' | tr -s ' ')" ||
    problem "README.txt does not state the size limits as plughost does: \"$limits\""
}

# hostapp from the try-out folder lists the plug-ins of its plugins folder
# and runs one on a picture, driven by hostapp_remote as a user would click.
# hostapp_remote drives whichever hostapp is up, so this check runs alone.
check_hostapp() {
  draw_sample && build_result negative || return
  local result="$work/negative.hostapp.bmp" saved=0
  (cd "$t" && HOSTPREFS_FILE=$(windows "$work/hostapp.ini") wine_run ./hostapp.exe "$(windows "$sample")" \
     >/dev/null 2>&1) &
  local hostapp=$!
  (cd "$t" && wine_run ./hostapp_remote.exe filter "Negative..." dialog click 1 >/dev/null) ||
    problem "hostapp_remote could not run Negative in the try-out package's hostapp"
  # Save As is refused while the filter still runs: try again for a while.
  for _ in $(seq 50); do
    (cd "$t" && wine_run ./hostapp_remote.exe save "$(windows "$result")" >/dev/null 2>&1) && { saved=1; break; }
    sleep 0.2
  done
  (cd "$t" && wine_run ./hostapp_remote.exe command exit >/dev/null 2>&1)
  wait "$hostapp"
  if [ "$saved" = 1 ]; then
    cmp -s "$work/negative.build.bmp" "$result" || problem "Negative in hostapp gave another picture than in plughost"
    echo "hostapp: ran negative.dll from the try-out package's plugins folder"
  else
    problem "the try-out package's hostapp did not save its picture"
  fi
}

case "$mode" in
  contents) check_contents ;;
  versions) check_versions ;;
  runs) check_runs ;;
  hostapp) check_hostapp ;;
  *) echo "check_package.sh: contents, versions, runs or hostapp" >&2; exit 2 ;;
esac
if [ "$problems" = 0 ]; then
  echo "package $mode: all checks passed"
else
  echo "package $mode: $problems problem(s)"
fi
[ "$problems" = 0 ]
