#!/usr/bin/env bash
# Every case of tests/common/library_cases.h through the library (natively,
# at one thread and at several) and through the plug-in DLLs (under Wine):
# the same digest for every case.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
native=${NATIVE_BIN:?}/library_cases_native
[ -x "$native" ] || { echo "no $native: build the native tree first (bash scripts/build.sh native)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PROJECT_WINE_ROOT="$root/build" WINE_RUN_TIMEOUT=500 bash "$root/scripts/wine-run.sh" \
  "${WIN32_BIN:?}/library_cases_win32.exe" >"$work/dll" 2>"$work/dll.err" || {
  echo "the DLLs' run failed:"; cat "$work/dll.err"; exit 1; }
tr -d '\r' <"$work/dll" >"$work/dll.txt"
cases=$(wc -l <"$work/dll.txt")
[ "$cases" -gt 0 ] || { echo "the DLLs' run printed no case"; exit 1; }
status=0
for threads in 1 3 0; do
  "$native" "$threads" >"$work/lib.$threads" || { echo "the library's run at $threads threads failed"; exit 1; }
  if ! diff "$work/dll.txt" "$work/lib.$threads" >"$work/diff"; then
    echo "library at $threads threads (0: every core) and DLLs differ (case, filter, digest):"
    head -40 "$work/diff"
    status=1
  fi
done
[ $status = 0 ] && echo "$cases cases: the same bytes from the library (1, 3 and every thread) and the DLLs"
exit $status
