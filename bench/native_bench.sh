#!/usr/bin/env bash
# The native library and command beside libvips, side by side in one run,
# with plughost's times for the same jobs (the DLLs under Wine):
#   one 24-megapixel JPEG -> JPEG Negative, imagefilters / vips invert
#   one 24-megapixel PNG -> PNG, the same zlib level and row filter
#   a folder of 12-megapixel JPEGs -> JPEG on every core, / parallel vips invert
#   each filter on 24 megapixels in memory (library_bench), x memcpy
# The library and command are built here without the sanitizers of the test
# build. Median wall times of --runs runs (default 3); --pictures N sets the
# folder's size (default 200).
#   native_bench.sh [--runs N] [--pictures N]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=3
pictures=200
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --pictures) pictures=$2; shift 2 ;;
    *) shift ;;
  esac
done
release="$root/build/native-release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNATIVE_SANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$release" --target imagefilters_command library_bench >/dev/null
command="$release/bin/imagefilters"
plughost="$root/scripts/plughost"
work="$root/build/bench-native"
mkdir -p "$work"
cd "$work"

# The pictures, made once: photo-like, smooth with noise.
if [ ! -f photo24.jpg ]; then
  convert -size 750x500 -seed 7 plasma:fractal -resize 6000x4000\! -attenuate 0.4 +noise Gaussian \
    -depth 8 photo24.ppm
  convert photo24.ppm -quality 92 photo24.jpg
  convert photo24.ppm photo24.png
  rm -f photo24.ppm
fi
if [ "$(ls folder12 2>/dev/null | wc -l)" != "$pictures" ]; then
  rm -rf folder12 && mkdir folder12
  convert photo24.jpg -resize 4243x2828\! -quality 92 base12.jpg
  seq 1 "$pictures" | xargs -P "$(nproc)" -I{} convert base12.jpg -roll +{}0+{} -quality 92 folder12/photo{}.jpg
fi

source "$root/bench/median.sh"
# The median wall time of a command over the runs, in seconds.
median() {
  local ms
  ms=$(median_ms "$@")
  [ "$ms" = failed ] && { echo failed; return; }
  awk -v ms="$ms" 'BEGIN { printf "%.2f", ms / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
fresh() { rm -rf "$1" && mkdir -p "$1"; }

echo "== the native command beside libvips $(vips --version | sed 's/vips-//') (and plughost under Wine), median s of $runs"
printf '%-44s %13s %8s %8s %10s\n' "job" "imagefilters" "vips" "ratio" "plughost"
lib=$(median "$command" negative photo24.jpg out-lib.jpg --quality 92)
vip=$(median vips invert photo24.jpg "out-vips.jpg[Q=92]")
dll=$(median "$plughost" run negative photo24.jpg out-dll.jpg --dialog none --quality 92)
printf '%-44s %13s %8s %8s %10s\n' "24 MP JPEG -> JPEG, Negative" "$lib" "$vip" "$(ratio "$lib" "$vip")" "$dll"
lib=$(median "$command" negative photo24.png out-lib.png)
vip=$(median vips invert photo24.png "out-vips.png[compression=3,filter=sub]")
dll=$(median "$plughost" run negative photo24.png out-dll.png --dialog none)
printf '%-44s %13s %8s %8s %10s\n' "24 MP PNG -> PNG (zlib level 3, Sub rows)" "$lib" "$vip" "$(ratio "$lib" "$vip")" "$dll"
lib=$(fresh o-lib; median "$command" negative folder12/*.jpg --out-dir o-lib --quality 92)
vip=$(fresh o-vips; median parallel vips invert {} "o-vips/{/}[Q=92]" ::: folder12/*.jpg)
dll=$(fresh o-dll; median "$plughost" run negative folder12/*.jpg --out-dir o-dll --dialog none --quality 92)
printf '%-44s %13s %8s %8s %10s\n' "$pictures x 12 MP JPEG -> JPEG, every core" "$lib" "$vip" "$(ratio "$lib" "$vip")" "$dll"
echo
echo "== each filter of the library on 24 megapixels in memory"
"$release/bin/library_bench" --runs "$((runs < 3 ? 3 : runs))"
