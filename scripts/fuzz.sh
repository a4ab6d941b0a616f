#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs each of them.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#                                          a campaign: every target (or those named) for that
#                                          long (default 300), up to FUZZ_JOBS targets at once
#                                          (default: all cores), going on past whatever it finds
#   scripts/fuzz.sh --short                a bounded run of about a minute in all, one target
#                                          after the other, stopping a target at its first finding,
#                                          for the test command
#
# FUZZ_BUILD names another build folder (default build/fuzz), so that a long
# campaign's binaries are not rebuilt under it by a test run.
#
# Each target starts from its seed corpus in tests/fuzz/corpus/<target>/ and
# keeps what it finds in <build>/corpus/<target>/, with the dictionary
# tests/fuzz/dict/<target>.dict (or the one of its name's first part:
# picture.dict for picture_header) when there is one. A failing input is
# written to <build>/artifacts/<target>/; a campaign keeps every one there
# and goes on. Replay one with
#   <build>/bin/<target>_fuzz FILE
# and, once the fault is mended, copy it into the seed corpus as a
# regression test. A campaign ends with a table per target: runs, coverage
# (cov and ft of its corpus before and after), findings, and for the kernel
# targets where the pixels of its corpus's inputs came from: given byte for
# byte, described in a few bytes, or drawn from a seed of all the input's
# bytes. The exit status is
# 1 when any target failed or found anything.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${FUZZ_BUILD:-$root/build/fuzz}"

short=0
seconds=300
case "${1:-}" in
  --short) short=1; shift ;;
  '') ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]] | --short" >&2; exit 2 ;;
  *) seconds=$1; shift ;;
esac
only=("$@")   # the targets to run; all when none are named

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DFUZZ_WITH_LIBFUZZER=ON >/dev/null || exit 1
cmake --build "$build" --target fuzz_targets >/dev/null || { cmake --build "$build" --target fuzz_targets; exit 1; }

mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }
if [ ${#only[@]} -gt 0 ]; then
  for name in "${only[@]}"; do
    grep -qx "$name" "$build/fuzz_targets.txt" || { echo "fuzz: no target $name" >&2; exit 2; }
  done
  targets=("${only[@]}")
fi

if [ $short = 1 ]; then
  # About 45 seconds of fuzzing over all targets, at least 3 each: with
  # the build, about a minute.
  seconds=$(( 45 / ${#targets[@]} ))
  [ $seconds -ge 3 ] || seconds=3
fi

# A constant a target's source states ("constexpr size_t kMax...Input = N;"
# or "constexpr int kCampaignSeconds = N;") in NAME_fuzz.cpp or a header of
# tests/fuzz/ that it includes; empty when it states none.
stated() {
  local source="$root/tests/fuzz/$1_fuzz.cpp" pattern=$2 sources header
  sources=("$source")
  for header in $(sed -nE 's|^#include "tests/fuzz/([a-z_]+\.h)".*|\1|p' "$source"); do
    sources+=("$root/tests/fuzz/$header")
  done
  sed -nE "s/^(\[\[maybe_unused\]\] )?constexpr [a-z_]+ $pattern = ([0-9]+);.*/\2/p" "${sources[@]}" | head -n 1
}

# The target's dictionary, if it has one.
dictionary() {
  local name
  for name in "$1" "${1%%_*}"; do
    [ -f "$root/tests/fuzz/dict/$name.dict" ] && { echo "$root/tests/fuzz/dict/$name.dict"; return; }
  done
}

# "cov ft" of a target's corpus: every input run once.
coverage() {
  local name=$1
  "$build/bin/${name}_fuzz" -runs=0 -max_len="$2" -rss_limit_mb=2048 -timeout=60 \
      "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" 2>&1 |
    sed -nE 's/.*INITED cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/p' | tail -n 1
}

# Where the pixels of the corpus's inputs came from, for the kernel targets
# (which say so when asked): "N given, N described, N seeded of N", or
# nothing for the other targets.
pixel_share() {
  local name=$1 notes kind counts=""
  notes=$(FUZZ_NOTE_PIXELS=1 "$build/bin/${name}_fuzz" -runs=0 -max_len="$2" -rss_limit_mb=2048 -timeout=60 \
              "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" 2>&1 | grep '^pixels: ')
  [ -n "$notes" ] || return 0
  for kind in given described seeded; do
    counts+="$(grep -c "^pixels: $kind" <<<"$notes") $kind, "
  done
  echo "${counts%, } of $(wc -l <<<"$notes")"
}

# What each kind of this campaign's findings said first, replaying a few.
finding_kinds() {
  local name=$1 artifacts=$2 file
  for file in $(find "$artifacts" -type f -newer "$build/logs/$name.start" | head -n 20); do
    "$build/bin/${name}_fuzz" -runs=1 -rss_limit_mb=2048 -timeout=60 "$file" 2>&1 |
      grep -m 1 -E 'check failed|ERROR: AddressSanitizer|runtime error|ERROR: libFuzzer' |
      sed -E 's/^==[0-9]+==//; s/0x[0-9a-f]+/ADDR/g' | cut -c1-160
  done | sort | uniq -c | sed 's/^ */    /'
}

run_one() {
  local name=$1 work="$build/corpus/$1" artifacts="$build/artifacts/$1" log="$build/logs/$1.log" limit time dict
  limit=$(stated "$name" 'kMax[A-Za-z]*Input')
  [ -n "$limit" ] || { echo "fuzz: tests/fuzz/${name}_fuzz.cpp states no kMax...Input" >&2; return 1; }
  time=$seconds
  local own
  own=$(stated "$name" kCampaignSeconds)
  [ -n "$own" ] && [ "$own" -lt "$time" ] && time=$own
  dict=$(dictionary "$name")
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  rm -f "$build/logs/$name.summary"
  touch "$build/logs/$name.start"   # findings are the artifacts newer than this
  local flags=(-max_total_time="$time" -max_len="$limit" -timeout=10 -rss_limit_mb=2048
               -artifact_prefix="$artifacts/" ${dict:+-dict="$dict"})

  if [ $short = 1 ]; then
    "$build/bin/${name}_fuzz" "${flags[@]}" -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
    local status=$? runs
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    if [ $status = 0 ]; then
      printf '%-15s ok      %10s runs in %ss\n' "$name" "${runs:-?}" "$time"
    else
      printf '%-15s FAILED  see %s and %s\n' "$name" "$log" "$artifacts/"
      grep -E 'check failed|ERROR:|runtime error|SUMMARY' "$log" | head -n 5 | sed 's/^/    /'
    fi
    return $status
  fi

  # A campaign: libFuzzer's fork mode runs the fuzzing in child processes
  # and, told to ignore what they find, starts the next one, so the target
  # keeps its whole time; every finding stays in the artifacts.
  local before after runs findings pixels status line
  before=$(coverage "$name" "$limit")
  "$build/bin/${name}_fuzz" "${flags[@]}" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)
  runs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$line")
  after=$(coverage "$name" "$limit")
  findings=$(find "$artifacts" -type f -newer "$build/logs/$name.start" | wc -l)
  pixels=$(pixel_share "$name" "$limit")
  [ "$findings" -gt 0 ] && status=1
  printf '%-15s %10s %6ss  cov %5s -> %-5s  ft %6s -> %-6s  %4s findings  %s%s\n' "$name" "${runs:-?}" "$time" \
      "${before% *}" "${after% *}" "${before#* }" "${after#* }" "$findings" \
      "$(sed -nE 's/.*(oom\/timeout\/crash: [0-9\/]+).*/\1/p' <<<"$line")" \
      "${pixels:+  pixels: $pixels inputs}" >"$build/logs/$name.summary"
  [ "$findings" -gt 0 ] && finding_kinds "$name" "$artifacts" >>"$build/logs/$name.summary"
  cat "$build/logs/$name.summary"
  return $status
}

jobs=${FUZZ_JOBS:-$(nproc)}
[ $short = 1 ] && jobs=1
echo "fuzzing ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
status=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

if [ $short = 0 ]; then
  echo
  echo "target                runs   time  coverage before -> after       findings"
  for name in "${targets[@]}"; do cat "$build/logs/$name.summary" 2>/dev/null || echo "$name: no summary"; done
fi
exit $status
