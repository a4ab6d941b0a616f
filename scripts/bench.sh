#!/usr/bin/env bash
# Builds both trees and prints the benchmark tables: the plug-in DLLs under
# Wine beside memcpy (progress window present and refused, 1, 4 and 24
# megapixels), hostapp's own work, picture files (ours under Wine, then
# ImageMagick, Pillow, libjpeg-turbo's djpeg and cjpeg and libwebp's dwebp and
# cwebp on the same files),
# then the kernels beside OpenCV, natively and single-threaded.
# Then the whole jobs: the main job on a 24-megapixel photo, folders of
# photos through scripts/plughost beside ImageMagick (bench/batch_bench.sh),
# and the native command and library beside libvips (bench/native_bench.sh).
# Arguments go to the programs (e.g. --runs 9); --batch-only runs the whole
# jobs alone. Never part of the tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
batch_only=0
args=()
for arg in "$@"; do
  if [ "$arg" = --batch-only ]; then batch_only=1; else args+=("$arg"); fi
done
set -- "${args[@]}"
# OpenCV, Pillow, GNU parallel, libvips and libwebp's tools are the benchmarks' comparisons only; nothing else uses them.
bash "$root/scripts/setup.sh" libopencv-dev python3-pil parallel libvips-tools webp
bash "$root/scripts/build.sh" win32 >/dev/null
bash "$root/scripts/build.sh" native >/dev/null

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_session

whole_jobs() {
  echo "== whole jobs: the main job and folders of pictures (bench/batch_bench.sh)"
  bash "$root/bench/batch_bench.sh" "$root/build/win32/bin" "$root/build/bench-batch" "$@"
  echo
  bash "$root/bench/native_bench.sh" "$@"
}
if [ $batch_only = 1 ]; then
  whole_jobs "$@"
  exit
fi

echo "== plug-in DLLs under Wine (32-bit; SSE2, and AVX2 where the run-time check finds it)"
WINE_RUN_TIMEOUT=1200 PROJECT_WINE_ROOT="$root/build" bash "$root/scripts/wine-run.sh" \
  "$root/build/win32/bin/dll_bench.exe" "$@"
echo
echo "== hostapp's views and undo steps under Wine"
WINE_RUN_TIMEOUT=600 PROJECT_WINE_ROOT="$root/build" bash "$root/scripts/wine-run.sh" \
  "$root/build/win32/bin/hostapp_bench.exe" "$@"
echo
echo "== picture files under Wine: the hosts' reader and writer, plughost"
files=$(mktemp -d)
trap 'wine_session_end; rm -rf "$files"' EXIT
WINE_RUN_TIMEOUT=2400 PROJECT_WINE_ROOT="$root/build" bash "$root/scripts/wine-run.sh" \
  "$root/build/win32/bin/picture_bench.exe" --files "$(winepath -w "$files")" "$@"
echo
echo "== the same files through ImageMagick, Pillow, djpeg and cjpeg (native, 64-bit), median ms"
runs=5
for ((i = 1; i <= $#; i++)); do [ "${!i}" = --runs ] && { j=$((i + 1)); runs=${!j}; }; done
source "$root/bench/median.sh"
pillow() {   # WHAT: the median ms of one Pillow step on the files, the image read beforehand
  /usr/bin/python3 - "$1" "$files" "$runs" <<'PY'
import sys, time, io
from PIL import Image
what, folder, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(runs):
    if what == "read-jpeg":
        start = time.perf_counter(); Image.open(folder + "/photo.jpg").load()
    else:
        image = Image.open(folder + "/photo.ppm"); image.load(); out = io.BytesIO()
        start = time.perf_counter()
        if what == "write-jpeg": image.save(out, "JPEG", quality=92, subsampling=0)
        else: image.save(out, "PNG")
    times.append((time.perf_counter() - start) * 1000)
    if what == "write-png": size = out.tell()
times.sort()
print("%.0f" % times[len(times) // 2] + (" ms, %.1f MB" % (size / 1e6) if what == "write-png" else ""))
PY
}
cd "$files"
read_ppm=$(median_ms convert photo.ppm null:)
im_png=$(median_ms convert photo.ppm png:im.png)
echo "| step | ImageMagick | Pillow | djpeg / cjpeg |"
echo "|---|---|---|---|"
echo "| read the JPEG | $(median_ms convert photo.jpg null:) | $(pillow read-jpeg) | $(median_ms djpeg -outfile /dev/null photo.jpg) |"
echo "| write a JPEG, quality 92, 4:4:4 (ImageMagick less its reading) | $(( $(median_ms convert photo.ppm -quality 92 -sampling-factor 1x1 jpg:im.jpg) - read_ppm )) | $(pillow write-jpeg) | $(median_ms cjpeg -quality 92 -sample 1x1 -outfile cj.jpg photo.ppm) |"
echo "| write a PNG, default settings (ImageMagick less its reading) | $(( im_png - read_ppm )) ms, $(awk -v s="$(stat -c %s im.png)" 'BEGIN { printf "%.1f", s / 1e6 }') MB | $(pillow write-png) | |"
echo "| convert IN -negate OUT, PNG | $(median_ms convert photo.png -negate negated.png) | | |"
echo "| convert IN -negate OUT, JPEG | $(median_ms convert photo.jpg -negate negated.jpg) | | |"
echo
echo "WebP beside dwebp and cwebp at the same settings (method 4, one thread; lossless: cwebp -lossless -q 75), median ms"
echo "| quality | dwebp (decode only) | cwebp from the PPM |"
echo "|---|---|---|"
for quality in 75 92 100; do
  settings=(-q "$quality" -m 4)
  [ "$quality" = 100 ] && settings=(-lossless -q 75 -m 4)
  echo "| $quality | $(median_ms dwebp "photo-$quality.webp") | $(median_ms cwebp "${settings[@]}" photo.ppm -o cw.webp) |"
done
cd "$root"
echo
echo "== kernels beside OpenCV (native, single-threaded)"
if [ -x "$root/build/native/bin/opencv_bench" ]; then
  "$root/build/native/bin/opencv_bench" "$@"
else
  echo "opencv_bench was not built: OpenCV 4 (libopencv-dev) is not installed"
fi
echo
whole_jobs "$@"
