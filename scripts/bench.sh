#!/usr/bin/env bash
# Builds both trees and prints the benchmark tables: the plug-in DLLs under
# Wine beside memcpy (progress window present and refused, 1, 4 and 24
# megapixels), then the kernels beside OpenCV, natively and single-threaded.
# Then the whole jobs: the main job on a 24-megapixel photo, folders of
# photos through scripts/plughost beside ImageMagick (bench/batch_bench.sh).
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
# OpenCV and GNU parallel are the benchmarks' comparisons only; nothing else uses them.
bash "$root/scripts/setup.sh" libopencv-dev parallel
bash "$root/scripts/build.sh" win32 >/dev/null
bash "$root/scripts/build.sh" native >/dev/null

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_session

whole_jobs() {
  echo "== whole jobs: the main job and folders of pictures (bench/batch_bench.sh)"
  bash "$root/bench/batch_bench.sh" "$root/build/win32/bin" "$root/build/bench-batch" "$@"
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
echo "== picture files under Wine: the Imaging Component, the hosts' reader and writer, plughost"
WINE_RUN_TIMEOUT=1200 PROJECT_WINE_ROOT="$root/build" bash "$root/scripts/wine-run.sh" \
  "$root/build/win32/bin/picture_bench.exe" "$@"
echo
echo "== kernels beside OpenCV (native, single-threaded)"
if [ -x "$root/build/native/bin/opencv_bench" ]; then
  "$root/build/native/bin/opencv_bench" "$@"
else
  echo "opencv_bench was not built: OpenCV 4 (libopencv-dev) is not installed"
fi
echo
whole_jobs "$@"
