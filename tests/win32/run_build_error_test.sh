#!/usr/bin/env bash
# The main job on a tree that does not compile: scripts/run.sh must stop
# with a non-zero exit and show the compiler's own error, naming the file
# and the fault, rather than fail in silence. The tree is a copy of the
# scripts and the cross toolchain around one source file with an error; the
# set-up steps are left out (the machine that runs the tests has everything,
# and the tree links no picture library).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo="$here/../.."
work=$(mktemp -d "${TMPDIR:-/tmp}/run-build-error.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/cmake"
cp "$repo/scripts/run.sh" "$repo/scripts/build.sh" "$repo/scripts/wine-prefix.sh" "$repo/scripts/wine-run.sh" \
  "$work/scripts/"
cp "$repo/cmake/mingw-i686.cmake" "$work/cmake/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/setup.sh"
cp "$work/scripts/setup.sh" "$work/scripts/picture-libs.sh"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(broken CXX)
add_library(broken STATIC broken.cpp)
CMAKE
echo 'int Broken() { return no_such_name_here; }' >"$work/broken.cpp"

bash "$work/scripts/run.sh" >"$work/stdout" 2>"$work/stderr"
status=$?
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
check "exit status is not 0 (it is $status)" '[ $status != 0 ]'
check "the compiler's error is shown, with the file and the name" \
  'grep -q "broken.cpp.*no_such_name_here" "$work/stderr"'
check "nothing was made or named as a result" '[ ! -e "$work/out" ] && ! grep -q "Results are in" "$work/stdout"'
if [ $failures != 0 ]; then
  echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
fi
[ $failures = 0 ]
