# Sourced by the benchmark scripts: median_ms COMMAND... is the median wall
# time of the command over $runs runs, in ms ("failed" when a run fails).
median_ms() {
  local times=() start
  for ((n = 0; n < runs; n++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo failed; return; }
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
