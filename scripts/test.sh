#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs all
# tests: the kernels natively under the sanitizers, then the real DLLs and
# programs under Wine, then a short fuzzing pass.
#   bash scripts/test.sh
#   bash scripts/test.sh -R PATTERN   only the tests whose names match
#                                     PATTERN (a ctest regular expression),
#                                     native and Wine alike, after an
#                                     incremental build; no fuzzing
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pattern=""
case "${1:-}" in
  "") ;;
  -R) [ $# = 2 ] && [ -n "$2" ] || { echo "usage: bash scripts/test.sh [-R PATTERN]" >&2; exit 1; }
      pattern=$2 ;;
  *) echo "usage: bash scripts/test.sh [-R PATTERN]" >&2; exit 1 ;;
esac
bash "$root/scripts/setup.sh" || exit 1

if [ -z "$pattern" ]; then
  FRESH=1 bash "$root/scripts/build.sh" native || exit 1
  FRESH=1 bash "$root/scripts/build.sh" win32 || exit 1
else
  # Quiet when the build works; on a failure the build's own words.
  for tree in native win32; do
    built=$(bash "$root/scripts/build.sh" $tree 2>&1) || { printf '%s\n' "$built" >&2; exit 1; }
  done
fi

source "$root/scripts/wine-prefix.sh" "$root/build"

jobs=$(nproc)
status=0
passed=0
failed=0
for tree in native win32; do
  log="$root/build/$tree/ctest.log"
  # One persistent server for all the Wine tests and their listing, which
  # runs every test program under Wine: without it each would hold its
  # output pipe for the seconds Wine's background services take to end.
  [ $tree = native ] || wine_session
  selection=()
  if [ -n "$pattern" ]; then
    # A tree with no test of that name is passed over.
    # A listing that fails (a test program that cannot start) is a failure,
    # not a tree without such tests.
    if ! listed=$(cd "$root/build/$tree" && ctest -N -R "$pattern" 2>&1); then
      printf '%s\n' "$listed" >&2
      echo "test.sh: the $tree tests could not be listed" >&2
      status=1
      continue
    fi
    grep -qE '^Total Tests: [1-9]' <<<"$listed" || continue
    selection=(-R "$pattern")
  fi
  echo "== $tree tests${pattern:+ matching $pattern}"
  (cd "$root/build/$tree" && ctest -j"$jobs" --timeout 300 --output-on-failure "${selection[@]}") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    status=1
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
if [ -z "$pattern" ]; then
  echo "== fuzz (short)"
  bash "$root/scripts/fuzz.sh" --short || status=1
elif [ $((passed + failed)) = 0 ]; then
  echo "no test's name matches $pattern (ctest -N in build/native or build/win32 lists them)" >&2
  exit 1
fi
echo "$passed passed, $failed failed"
exit $status
