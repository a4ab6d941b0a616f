#!/usr/bin/env bash
# Whole-job benchmarks, side by side in one run, of the programs a user
# starts from a shell:
#   - the main job (scripts/run.sh) on a 24-megapixel JPEG photo, beside each
#     of its plug-in runs alone;
#   - a folder of 12-megapixel JPEG photos through Negative, JPEG to JPEG:
#     scripts/plughost with its default jobs, ImageMagick's own batch
#     (mogrify, multi-threaded) and GNU parallel running one convert a
#     picture with as many jobs; then scripts/plughost's throughput from 1
#     to 8 jobs;
#   - a folder of one-megapixel PNGs, for the cost a picture that stays when
#     the pictures are small.
# Prints one table each. Never part of the tests.
#   batch_bench.sh BIN WORK [--photos N] [--small N]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bin=$1 work=$2
shift 2
photos=200 small=1000
while [ $# -gt 0 ]; do
  case $1 in
    --photos) photos=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    *) shift ;;   # the other benchmarks' options
  esac
done
cores=$(nproc)
export PLUGHOST_BIN=$bin
plughost="$root/scripts/plughost"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.2f", n / t }'; }

# A photo-like picture: smooth clouds with fine grain, as a camera gives.
photo() {   # photo WIDTH HEIGHT FILE
  convert -size "$(($1 / 4))x$(($2 / 4))" -seed 7 plasma:fractal -resize "$1x$2!" -attenuate 0.3 \
    +noise Gaussian -quality 90 "$3"
}

echo "== the main job on a 24-megapixel JPEG ($cores cores)"
photo 6000 4000 photo24.jpg
# Once to settle the prefix and the disk cache, then timed as a user runs it
# (the set-up check and the incremental build included).
RUN_OUT=$work/main bash "$root/scripts/run.sh" photo24.jpg >/dev/null
start=$(now)
RUN_OUT=$work/main bash "$root/scripts/run.sh" photo24.jpg >main.txt
main=$(seconds "$start" "$(now)")
sheet=$(identify -format '%wx%h' main/contact-sheet.png)
# Each plug-in's run alone, with the main job's settings: the job with that
# plug-in only, which says its plughost run's own time.
slowest=0 slowest_name=""
declare -A single side
source "$root/scripts/plugins.sh"
for name in "${plugins[@]}"; do
  side[$name]=$(sed -nE "s/^  $name: .* \(([0-9.]+) s\)$/\1/p" main.txt)
  RUN_BIN=$bin RUN_OUT=$work/single RUN_PLUGINS=$name bash "$root/scripts/run.sh" photo24.jpg >single.txt
  single[$name]=$(sed -nE "s/^  $name: .* \(([0-9.]+) s\)$/\1/p" single.txt)
  if awk -v a="${single[$name]}" -v b="$slowest" 'BEGIN { exit !(a > b) }'; then
    slowest=${single[$name]} slowest_name=$name
  fi
done
echo "| what | s |"
echo "|---|---|"
echo "| bash scripts/run.sh photo24.jpg: 9 plughost runs side by side, the contact sheet ($sheet) | $main |"
for name in "${plugins[@]}"; do
  echo "| $name's plughost run: alone / in the main job | ${single[$name]} / ${side[$name]} |"
done
echo "| the main job / its slowest single plug-in run ($slowest_name) | $(ratio "$main" "$slowest") |"
echo

echo "== $photos photos of 12 megapixels, JPEG to JPEG through Negative ($cores cores)"
mkdir photos
photo 4000 3000 photos/p0.jpg
for ((i = 1; i < photos; i++)); do cp photos/p0.jpg "photos/p$i.jpg"; done
size=$(du -m photos/p0.jpg | cut -f1)
cat photos/*.jpg >/dev/null   # all in the page cache
time_of() {   # time_of OUTPUT-FOLDER COMMAND...: seconds, the folder made fresh
  rm -rf "$1"
  mkdir "$1"
  shift
  local start
  start=$(now)
  "$@" >/dev/null 2>&1
  seconds "$start" "$(now)"
}
ours=$(time_of o-plughost "$plughost" run negative photos/*.jpg --out-dir o-plughost --dialog none)
mog=$(time_of o-mogrify mogrify -path o-mogrify -negate photos/*.jpg)
par=$(time_of o-parallel parallel -j "$cores" convert {} -negate o-parallel/{/} ::: photos/*.jpg)
echo "| $photos photos (${size} MB each) | s | photos/s | scripts/plughost against it |"
echo "|---|---|---|---|"
echo "| scripts/plughost, $cores jobs | $ours | $(rate "$photos" "$ours") | 1.00 |"
echo "| mogrify -negate (ImageMagick, multi-threaded) | $mog | $(rate "$photos" "$mog") | $(ratio "$ours" "$mog") |"
echo "| parallel -j $cores convert IN -negate OUT | $par | $(rate "$photos" "$par") | $(ratio "$ours" "$par") |"
echo
echo "| scripts/plughost --jobs | s | photos/s | x one job | x linear |"
echo "|---|---|---|---|---|"
one=""
for jobs in 1 2 4 8; do
  t=$(time_of o-jobs "$plughost" run negative photos/*.jpg --out-dir o-jobs --dialog none --jobs "$jobs")
  r=$(rate "$photos" "$t")
  [ -n "$one" ] || one=$r
  echo "| $jobs | $t | $r | $(ratio "$r" "$one") | $(awk -v r="$r" -v o="$one" -v j="$jobs" 'BEGIN { printf "%.2f", r / (o * j) }') |"
done
rm -rf photos o-*
echo

echo "== $small pictures of one megapixel, PNG to PNG through Negative ($cores cores)"
mkdir small
convert -size 1155x866 -seed 5 plasma:fractal small/s0.png
for ((i = 1; i < small; i++)); do cp small/s0.png "small/s$i.png"; done
one_run=$(time_of o-one "$plughost" run negative small/s0.png o-one/s0.png --dialog none)
for jobs in 1 "$cores"; do
  t=$(time_of o-small "$plughost" run negative small/*.png --out-dir o-small --dialog none --jobs "$jobs")
  eval "small_$jobs=\$t"
done
t1=$(eval echo "\$small_1") tn=$(eval echo "\$small_$cores")
echo "| what | s | ms a picture |"
echo "|---|---|---|"
echo "| one picture, one plughost process (Wine's start included) | $one_run | $(awk -v t="$one_run" 'BEGIN { printf "%.0f", t * 1000 }') |"
echo "| $small pictures, --jobs 1 | $t1 | $(awk -v t="$t1" -v n="$small" 'BEGIN { printf "%.1f", t * 1000 / n }') |"
echo "| $small pictures, --jobs $cores | $tn | $(awk -v t="$tn" -v n="$small" 'BEGIN { printf "%.1f", t * 1000 / n }') (wall) |"
rm -rf small o-*
