#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs all
# tests: the kernels natively under the sanitizers, then the real DLLs and
# programs under Wine.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" || exit 1

FRESH=1 bash "$root/scripts/build.sh" native || exit 1
FRESH=1 bash "$root/scripts/build.sh" win32 || exit 1

source "$root/scripts/wine-prefix.sh" "$root/build"
wine_session   # one persistent server for the whole run

jobs=$(nproc)
status=0
passed=0
failed=0
for tree in native win32; do
  echo "== $tree tests"
  log="$root/build/$tree/ctest.log"
  (cd "$root/build/$tree" && ctest -j"$jobs" --timeout 300 --output-on-failure) 2>&1 | tee "$log"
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
echo "== fuzz (short)"
bash "$root/scripts/fuzz.sh" --short || status=1
echo "$passed passed, $failed failed"
exit $status
