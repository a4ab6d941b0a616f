#!/usr/bin/env bash
# Configures and builds one of the two trees: "win32" (the plug-ins, host
# libraries, hosts and their tests, cross-compiled) or "native" (the kernels
# and formats under the sanitizers). Incremental unless FRESH=1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=$1
build="$root/build/$tree"
[ "${FRESH:-0}" = 1 ] && rm -rf "$build"
# A tree configured once is configured again by its own build when a CMake
# file changes, so an unchanged tree costs only the build's check.
configured=0
[ -f "$build/build.ninja" ] && configured=1
case "$tree" in
  win32)  bash "$root/scripts/picture-libs.sh"
          ((configured)) ||
            cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null ;;
  native) ((configured)) ||
            cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null ;;
  *) echo "build.sh: win32 or native" >&2; exit 1 ;;
esac
cmake --build "$build"
