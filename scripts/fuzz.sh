#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs each of them.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   every target for that long (default 300),
#                                          up to FUZZ_JOBS targets at once (default: all cores)
#   scripts/fuzz.sh --short                a bounded run of about a minute in all, one target
#                                          after the other, for the test command
#
# Each target starts from its seed corpus in tests/fuzz/corpus/<target>/ and
# keeps what it finds in build/fuzz/corpus/<target>/. A failing input is
# written to build/fuzz/artifacts/<target>/; replay it with
#   build/fuzz/bin/<target>_fuzz FILE
# and, once the fault is mended, copy it into the seed corpus as a
# regression test. The exit status is 1 when any target failed.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/fuzz"

short=0
seconds=300
case "${1:-}" in
  --short) short=1 ;;
  '') ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET] | --short" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DFUZZ_WITH_LIBFUZZER=ON >/dev/null || exit 1
cmake --build "$build" --target fuzz_targets >/dev/null || { cmake --build "$build" --target fuzz_targets; exit 1; }

mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }

if [ $short = 1 ]; then
  # About 45 seconds of fuzzing over all targets, at least 3 each: with
  # the build, about a minute.
  seconds=$(( 45 / ${#targets[@]} ))
  [ $seconds -ge 3 ] || seconds=3
fi

# A target's largest input, as its source states it ("constexpr size_t
# kMax...Input = N;" in NAME_fuzz.cpp or a header of tests/fuzz/ that it
# includes): the fuzzer makes none larger, which the target would not run.
max_len() {
  local source="$root/tests/fuzz/$1_fuzz.cpp" sources header limit
  sources=("$source")
  for header in $(sed -nE 's|^#include "tests/fuzz/([a-z_]+\.h)".*|\1|p' "$source"); do
    sources+=("$root/tests/fuzz/$header")
  done
  limit=$(sed -nE 's/^constexpr size_t kMax[A-Za-z]*Input = ([0-9]+);.*/\1/p' "${sources[@]}" | head -n 1)
  [ -n "$limit" ] || { echo "fuzz: $source states no kMax...Input" >&2; return 1; }
  echo "$limit"
}

run_one() {
  local name=$1 work="$build/corpus/$1" artifacts="$build/artifacts/$1/" log="$build/logs/$1.log" limit
  limit=$(max_len "$name") || return 1
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  "$build/bin/${name}_fuzz" -max_total_time="$seconds" -max_len="$limit" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
  local status=$?
  local runs
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  if [ $status = 0 ]; then
    printf '%-12s ok      %10s runs in %ss\n' "$name" "${runs:-?}" "$seconds"
  else
    printf '%-12s FAILED  see %s and %s\n' "$name" "$log" "$artifacts"
    grep -E 'check failed|ERROR:|runtime error|SUMMARY' "$log" | head -n 5 | sed 's/^/    /'
  fi
  return $status
}

jobs=${FUZZ_JOBS:-$(nproc)}
[ $short = 1 ] && jobs=1
echo "fuzzing ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
status=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
