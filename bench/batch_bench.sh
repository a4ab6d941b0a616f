#!/usr/bin/env bash
# Whole-job benchmarks, side by side in one run, of the programs a user
# starts from a shell:
#   - first the jobs beside libvips (vips, from libvips-tools), each row's
#     two sides measured one after the other in the same round, with the
#     machine's load beside each round (--rounds N repeats them: the table
#     then has one column pair per round);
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
#   batch_bench.sh BIN WORK [--photos N] [--small N] [--rounds N] [--libvips-only]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bin=$(cd "$1" && pwd) work=$(realpath -m "$2")
shift 2
photos=200 small=1000 rounds=1 libvips_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --photos) photos=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --libvips-only) libvips_only=1; shift ;;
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

time_of() {   # time_of OUTPUT-FOLDER COMMAND...: seconds, the folder made fresh
  rm -rf "$1"
  mkdir "$1"
  shift
  local start
  start=$(now)
  "$@" >/dev/null 2>&1
  seconds "$start" "$(now)"
}
# The median of some runs of a command, in ms, each after PAUSE seconds.
median_ms() {   # median_ms RUNS PAUSE COMMAND...
  local runs=$1 pause=$2 times=() start
  shift 2
  for ((n = 0; n < runs; n++)); do
    sleep "$pause"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo failed; return; }
    times+=($((($(date +%s%N) - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
# The same with the command's output read as a script reads it, through a
# pipe into a variable.
captured() { local out; out=$("$@" 2>&1); }
# The quality a JPEG was written at, for libvips to write at the same.
jpeg_quality() { identify -format '%Q' "$1"; }
load() { uptime | sed 's/.*load average: //'; }

# The main job on photo24.jpg and each of its plug-in runs alone: sets main,
# slowest, slowest_name, sheet, single[NAME] and side[NAME].
declare -A single side
source "$root/scripts/plugins.sh"
main_job() {
  # Once to settle the prefix and the disk cache, then timed as a user runs it
  # (the set-up check and the incremental build included).
  RUN_OUT=$work/main bash "$root/scripts/run.sh" photo24.jpg >/dev/null
  local start name
  start=$(now)
  RUN_OUT=$work/main bash "$root/scripts/run.sh" photo24.jpg >main.txt
  main=$(seconds "$start" "$(now)")
  sheet=$(identify -format '%wx%h' main/contact-sheet.png)
  # Each plug-in's run alone, with the main job's settings: the job with that
  # plug-in only, which says its plughost run's own time.
  slowest=0 slowest_name=""
  for name in "${plugins[@]}"; do
    side[$name]=$(sed -nE "s/^  $name: .* \(([0-9.]+) s\)$/\1/p" main.txt)
    RUN_BIN=$bin RUN_OUT=$work/single RUN_PLUGINS=$name bash "$root/scripts/run.sh" photo24.jpg >single.txt
    single[$name]=$(sed -nE "s/^  $name: .* \(([0-9.]+) s\)$/\1/p" single.txt)
    if awk -v a="${single[$name]}" -v b="$slowest" 'BEGIN { exit !(a > b) }'; then
      slowest=${single[$name]} slowest_name=$name
    fi
  done
}

photo 6000 4000 photo24.jpg
convert photo24.jpg photo24.png
convert -size 1x1 xc:gray50 pixel.png
mkdir -p photos small
if ((photos > 0)); then
  photo 4000 3000 photos/p0.jpg
  for ((i = 1; i < photos; i++)); do cp photos/p0.jpg "photos/p$i.jpg"; done
fi
if ((small > 0)); then
  convert -size 1155x866 -seed 5 plasma:fractal small/s0.png
  for ((i = 1; i < small; i++)); do cp small/s0.png "small/s$i.png"; done
fi
cat photos/* small/* >/dev/null   # all in the page cache

# The jobs beside libvips: each round measures every row's two sides one
# after the other. Rows: name, then per round "ours libvips" figures.
vips_png="[compression=3,filter=sub]"   # our PNG writer's zlib level and filter
declare -A cell
vips_round() {   # vips_round ROUND
  local r=$1 q ours1 vips1 oursn vipsn
  cell[load,$r]=$(load)
  if ((photos > 0)); then
    "$plughost" run negative photos/p0.jpg q.jpg --dialog none >/dev/null 2>&1
    q=$(jpeg_quality q.jpg)
    oursn=$(time_of o-ours "$plughost" run negative photos/*.jpg --out-dir o-ours --dialog none)
    vipsn=$(time_of o-vips parallel -j "$cores" vips invert {} "o-vips/{/}[Q=$q]" ::: photos/*.jpg)
    cell[photos,$r]="$oursn $vipsn"
    # One job on a part of the photos, for the throughput against linear.
    ours1=$(time_of o-ours "$plughost" run negative "${photo_list[@]:0:n1}" --out-dir o-ours --dialog none --jobs 1)
    vips1=$(time_of o-vips parallel -j 1 vips invert {} "o-vips/{/}[Q=$q]" ::: "${photo_list[@]:0:n1}")
    cell[linear,$r]="$(awk -v n="$photos" -v t="$oursn" -v m="$n1" -v u="$ours1" -v c="$cores" \
      'BEGIN { printf "%.2f", (n / t) / (c * m / u) }') $(awk -v n="$photos" -v t="$vipsn" -v m="$n1" \
      -v u="$vips1" -v c="$cores" 'BEGIN { printf "%.2f", (n / t) / (c * m / u) }')"
  fi
  if ((small > 0)); then
    cell[small,$r]="$(time_of o-ours "$plughost" run negative small/*.png --out-dir o-ours --dialog none) \
$(time_of o-vips parallel -j "$cores" vips invert {} "o-vips/{/}$vips_png" ::: small/*.png)"
  fi
  cell[png24,$r]="$(median_ms 3 0.3 "$plughost" run negative photo24.png o24.png --dialog none) \
$(median_ms 3 0.3 vips invert photo24.png "v24.png$vips_png")"
  "$plughost" run negative photo24.jpg o24.jpg --dialog none >/dev/null 2>&1
  q=$(jpeg_quality o24.jpg)
  cell[jpeg24,$r]="$(median_ms 3 0.3 "$plughost" run negative photo24.jpg o24.jpg --dialog none) \
$(median_ms 3 0.3 vips invert photo24.jpg "v24.jpg[Q=$q]")"
  main_job
  cell[main,$r]="$(ratio "$main" "$slowest") -"
  "$plughost" run negative pixel.png o1.png --dialog none >/dev/null 2>&1   # the session warm
  cell[pixel,$r]="$(median_ms 7 0 "$plughost" run negative pixel.png o1.png --dialog none) \
$(median_ms 7 0 vips invert pixel.png v1.png)"
  cell[piped,$r]="$(median_ms 3 1.5 captured "$plughost" run negative pixel.png o1.png --dialog none) \
$(median_ms 3 1.5 captured vips invert pixel.png v1.png)"
  cell[tofile,$r]="$(median_ms 3 1.5 "$plughost" run negative pixel.png o1.png --dialog none) \
$(median_ms 3 1.5 vips invert pixel.png v1.png)"
  rm -rf o-ours o-vips
}
vips_row() {   # vips_row KEY LABEL GOAL UNIT: UNIT "s", "ms" or "x" (a ratio, no quotient)
  local key=$1 label=$2 goal=$3 unit=$4 r line ours vips
  line="| $label |"
  for ((r = 1; r <= rounds; r++)); do
    read -r ours vips <<<"${cell[$key,$r]:-- -}"
    if [ "$unit" = x ] || [ "$vips" = - ]; then
      line+=" $ours | $vips | |"
    else
      line+=" $ours | $vips | $(awk -v a="$ours" -v b="$vips" 'BEGIN { printf "%.2f", a / b }') |"
    fi
  done
  echo "$line $goal |"
}
photo_list=(photos/*.jpg)
n1=$((photos < 30 ? photos : 30))
echo "== beside libvips ($(vips --version), $cores cores, $rounds round(s))"
for ((round = 1; round <= rounds; round++)); do vips_round "$round"; done
header="| job |" rule="|---|"
for ((r = 1; r <= rounds; r++)); do
  header+=" ours, round $r | libvips | ours ÷ libvips |"
  rule+="---|---|---|"
done
echo "$header goal |"
echo "$rule---|"
((photos > 0)) && vips_row photos "$photos × 12 MP JPEG → JPEG Negative, every core (parallel -j$cores vips invert), s" "≤ 0.8" s
((small > 0)) && vips_row small "$small × 1 MP PNG → PNG, every core, s" "≤ 0.5" s
vips_row png24 "one 24 MP PNG → PNG (zlib level 3, Sub on both), ms" "≤ 1.0" ms
vips_row jpeg24 "one 24 MP JPEG → JPEG (libvips at the quality ours wrote), ms" "≤ 1.5" ms
((photos > 0)) && vips_row linear "throughput at $cores jobs, × linear (one job on $n1 photos)" "≥ 0.6" x
vips_row main "main job ÷ its slowest single plug-in run (bash scripts/run.sh photo24.jpg)" "≤ 2" x
vips_row pixel "a one-pixel scripts/plughost run, warm session, ms" "≤ 60 ms" ms
vips_row piped "the same 1.5 s after the last, its output read through a pipe, ms" "as to a file" ms
vips_row tofile "the same 1.5 s after the last, its output to a file, ms" "≤ 60 ms" ms
line="| the machine's load (1, 5, 15 min) at the round's start |"
for ((r = 1; r <= rounds; r++)); do line+=" ${cell[load,$r]} | | |"; done
echo "$line |"
echo
((libvips_only)) && exit 0

echo "== the main job on a 24-megapixel JPEG ($cores cores)"
main_job
echo "| what | s |"
echo "|---|---|"
echo "| bash scripts/run.sh photo24.jpg: the 9 plug-in runs in plughost processes side by side, the contact sheet ($sheet) | $main |"
for name in "${plugins[@]}"; do
  echo "| $name's plughost run: alone / in the main job | ${single[$name]} / ${side[$name]} |"
done
echo "| the main job / its slowest single plug-in run ($slowest_name) | $(ratio "$main" "$slowest") |"
echo

if ((photos > 0)); then
echo "== $photos photos of 12 megapixels, JPEG to JPEG through Negative ($cores cores)"
size=$(du -m photos/p0.jpg | cut -f1)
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
rm -rf o-*
echo
fi
((small > 0)) || exit 0

echo "== $small pictures of one megapixel, PNG to PNG through Negative ($cores cores)"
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
