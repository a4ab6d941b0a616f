#!/usr/bin/env bash
# Builds both trees and prints the benchmark tables: the plug-in DLLs under
# Wine beside memcpy (progress window present and refused, 1, 4 and 24
# megapixels), then the kernels beside OpenCV, natively and single-threaded.
# Arguments go to both programs (e.g. --runs 9). Never part of the tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# OpenCV is the native benchmark's comparison only; nothing else uses it.
bash "$root/scripts/setup.sh" libopencv-dev
bash "$root/scripts/build.sh" win32 >/dev/null
bash "$root/scripts/build.sh" native >/dev/null

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_session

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
