#!/usr/bin/env bash
# The native imagefilters command beside plughost: every filter on every
# kind of picture the hosts read, with the settings a user saved in the
# settings store, gives the same bytes from both; every refusal of the
# hosts' table (tests/common/refusals.txt) gets the same exit status and
# words from both; the folder form writes what it says.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
command=${NATIVE_BIN:?}/imagefilters
plughost="$root/scripts/plughost"
[ -x "$command" ] || { echo "no $command: build the native tree first (bash scripts/build.sh native)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$root/tests/common/test_pictures.sh"
make_good_pictures in || exit 1
# WebP and ICO too: read by both, a WebP written as WebP, an ICO as PNG.
convert in/png-rgba.png -define webp:lossless=true in/webp-lossless.webp &&
  convert in/jpeg-baseline.jpg -quality 80 in/webp-lossy.webp &&
  convert in/png-rgba.png -define icon:auto-resize=32,16 in/ico-two.ico || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The settings a user saved, for every filter: not the defaults.
cat >store.ini <<'INI'
[EMBOSS]
DEPTH=5
STONE=0
ANGLE=200
USECOLOR=0
[MONOCHROME]
RANGE=40
RAMP=1
ENABLE2=1
RCOLOR2=200
GCOLOR2=30
BCOLOR2=20
[NEGATIVE]
COLORS=5
RAMP=1
DISTANCE=60
[CONTRAST]
STRETCH=160
SHIFT=-20
[PIXELIZE]
GRAIN=3
[POSTERIZE]
COLORS=3
[FLIP]
TOPBOTTOM=1
LEFTRIGHT=0
INI
export PLUGIN_CLOCK_SECONDS=777
for filter in $(grep -E '^[a-z0-9_]+$' "$root/PLUGINS"); do
  cp store.ini "store-$filter.ini"
  "$plughost" run "$filter" in/* --out-dir "dll-$filter" --dialog ok --store "store-$filter.ini" --jobs 4 \
    >"dll-$filter.log" 2>&1 || { fail "plughost $filter"; cat "dll-$filter.log"; continue; }
  "$command" "$filter" in/* --out-dir "lib-$filter" --store store.ini --jobs 3 >"lib-$filter.log" 2>&1 ||
    { fail "imagefilters $filter"; cat "lib-$filter.log"; continue; }
  for out in "dll-$filter"/*; do
    name=${out##*/}
    cmp -s "$out" "lib-$filter/$name" || fail "$filter: lib-$filter/$name differs from what plughost wrote"
  done
  [ "$(ls "dll-$filter" | wc -l)" = "$(ls "lib-$filter" | wc -l)" ] || fail "$filter: not the same pictures written"
done
echo "same bytes: $(ls dll-* 2>/dev/null | grep -c .) pictures"

# JPEG to JPEG through the filters that work row by row, in the one-picture
# form (decoded, filtered and encoded in strips): plughost's bytes, with and
# without a rectangle that cuts across strips, from 4:4:4 and 4:2:0 sources
# of odd heights, the wide ones many strips tall.
mkdir jpegs && cp in/jpeg-baseline.jpg in/jpeg-progressive.jpg jpegs/ &&
  convert -size 61x37 -seed 2 plasma:fractal -sampling-factor 2x2 -quality 75 jpegs/small-420.jpg &&
  convert -size 2000x203 -seed 9 plasma:fractal -sampling-factor 2x2 -quality 88 jpegs/wide-420.jpg &&
  convert -size 1999x97 -seed 4 plasma:fractal -sampling-factor 1x1 -quality 93 jpegs/wide-444.jpg || exit 1
for filter in negative monochrome contrast posterize; do
  # Each picture with no rectangle and with one inside it.
  for case in jpeg-baseline.jpg: jpeg-baseline.jpg:3,2,20,11 jpeg-progressive.jpg: small-420.jpg: \
    small-420.jpg:5,0,60,36 wide-420.jpg: wide-420.jpg:100,17,1500,150 wide-444.jpg: wide-444.jpg:0,31,1998,64; do
    name=${case%%:*} rect=${case#*:}
    tag="$filter-${rect:-whole}-$name"
    "$plughost" run "$filter" "jpegs/$name" "dll-$tag" --dialog ok --store "store-$filter.ini" ${rect:+--rect "$rect"} \
      >/dev/null 2>&1 || { fail "plughost $tag"; continue; }
    "$command" "$filter" "jpegs/$name" "lib-$tag" --store store.ini ${rect:+--rect "$rect"} >/dev/null 2>&1 ||
      { fail "imagefilters $tag"; continue; }
    cmp -s "dll-$tag" "lib-$tag" || fail "$tag: the one-picture form's JPEG differs from plughost's"
  done
done

# A JPEG found damaged halfway through its coded data: the same exit status
# and reason from both, the old output as it was and no temporary file.
python3 - <<'PY'
data = open("jpegs/wide-420.jpg", "rb").read()
at = data.rfind(b"\xff\xda")
scan = at + 2 + (data[at + 2] << 8 | data[at + 3])
middle = scan + (len(data) - scan) // 2
open("ends-early.jpg", "wb").write(data[:middle] + b"\xff\xd9" + data[middle + 2:])
open("cut.jpg", "wb").write(data[:middle] + b"\xff\xd9")
open("unknown-marker.jpg", "wb").write(data[:middle] + b"\xff\x7e" + data[middle + 2:])
open("truncated.jpg", "wb").write(data[:middle])
PY
for damaged in ends-early.jpg cut.jpg unknown-marker.jpg truncated.jpg; do
  for who in plughost imagefilters; do
    cp in/jpeg-baseline.jpg "old-$who.jpg"
    if [ $who = plughost ]; then said=$("$plughost" run negative "$damaged" "old-$who.jpg" --dialog none 2>&1)
    else said=$("$command" negative "$damaged" "old-$who.jpg" --rect 10,10,1000,150 2>&1); fi
    printf -v "status_$who" %s $?
    said=${said//$'\r'/}   # Wine's console ends lines with CR LF
    printf -v "said_$who" %s "${said#*"$damaged": }"
    cmp -s in/jpeg-baseline.jpg "old-$who.jpg" || fail "$who $damaged: changed the old output"
  done
  [ "$status_imagefilters" = 2 ] && [ "$status_plughost" = 2 ] ||
    fail "$damaged: exit $status_imagefilters from imagefilters, $status_plughost from plughost, not 2"
  [ "$said_imagefilters" = "$said_plughost" ] ||
    fail "$damaged: imagefilters says \"$said_imagefilters\", plughost \"$said_plughost\""
done
left=$(find . -maxdepth 1 -name '.imagefilters-*')
[ -z "$left" ] || fail "a damaged JPEG left $left"

# The refusals, both ways.
cp in/bmp-24.bmp full.bmp
convert -size 7x4 xc:red -type TrueColorAlpha BMP:good.bmp
printf 'hello' >notbmp.bmp
head -c 40 good.bmp >truncated.bmp
python3 - <<'PY'
data = bytearray(open("good.bmp", "rb").read())
data[18:22] = bytes([0xff, 0xff, 0xff, 0x00])   # width 16 million
open("absurd.bmp", "wb").write(data)
PY
ln -s good.bmp link.bmp && ln good.bmp hard.bmp || exit 1
mkdir links hardlinks twins dirs dirs/good.bmp && ln -s ../good.bmp links/good.bmp && ln good.bmp hardlinks/good.bmp &&
  cp good.bmp a.bmp && cp good.bmp b.bmp && : >twins/a.png && ln twins/a.png twins/b.png &&
  cp good.bmp ./--good.bmp || exit 1
while IFS='|' read -r input output options status words; do
  input=$(xargs <<<"$input"); output=$(xargs <<<"$output"); options=$(xargs <<<"$options")
  status=$(xargs <<<"$status"); words=$(sed 's/^ *//; s/ *$//' <<<"$words")
  [ -z "$input" ] || [[ $input == \#* ]] && continue
  outputs=("$output"); [ "$output" = - ] && outputs=()
  for who in plughost imagefilters; do
    rm -f out.png; rm -rf webps pngs
    before=$( [ ! -e "$output" ] || cksum <"$output")
    # shellcheck disable=SC2086
    # The options first: in the rows that end the options with --, all after it are files.
    if [ $who = plughost ]; then said=$("$plughost" run soften --dialog none $options $input "${outputs[@]}" 2>&1)
    else said=$("$command" soften $options $input "${outputs[@]}" 2>&1); fi
    got=$?
    [ "$got" = "$status" ] || fail "$who $input $output $options: exit $got, not $status ($said)"
    grep -qF -- "$words" <<<"$said" || fail "$who $input $output $options: \"$said\" does not say \"$words\""
    after=$( [ ! -e "$output" ] || cksum <"$output")
    [ "$status" = 0 ] || [ "$before" = "$after" ] || fail "$who $input $options: wrote $output"
  done
done < "$root/tests/common/refusals.txt"
cmp -s good.bmp ./--good.bmp && [ -d dirs/good.bmp ] && [ ! -s twins/a.png ] || fail "a refused run changed its files"

# Ended by a signal: the exit status a shell gives it (128 + the signal),
# the words, and no temporary file left. The run is held where it reads a
# FIFO no one writes: the one form at its picture, the folder form after
# two big pictures, the signal sent once the first is written (the second
# may be in the middle of being written).
convert -size 3000x2000 plasma:fractal big.png && mkfifo held.png || exit 1
# Whether SIGHUP, SIGINT and SIGTERM are all blocked in process $1, as the
# command blocks them first thing.
signals_blocked() {
  local mask
  mask=$(sed -n 's/^SigBlk:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) && [ -n "$mask" ] &&
    (( (0x$mask & 0x4003) == 0x4003 ))
}
# A shell without job control starts a job in the background with SIGINT
# ignored, and the command keeps a signal ignored as it found it: with job
# control on, the jobs get SIGINT as from a shell in a terminal.
set -m
for signal in INT:130 TERM:143 HUP:129; do
  name=${signal%:*} code=${signal#*:}
  mkdir "stop-$name" && ln big.png "stop-$name/1.png" && ln big.png "stop-$name/2.png" || exit 1
  for form in one folder; do
    if [ $form = one ]; then
      "$command" soften held.png "stop-$name/out.png" >stop.log 2>&1 &
      pid=$!
      until signals_blocked $pid || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
      words="interrupted: stop-$name/out.png was not written"
    else
      "$command" soften "stop-$name/1.png" "stop-$name/2.png" held.png --out-dir "stop-$name/out" \
        --jobs 1 >stop.log 2>&1 &
      pid=$!
      until [ -e "stop-$name/out/1.png" ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
      words="interrupted: "
    fi
    kill -"$name" $pid
    # One that does not end on it is killed after a minute, and fails below.
    for _ in $(seq 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    kill -KILL $pid 2>/dev/null
    wait $pid; got=$?
    [ "$got" = "$code" ] || fail "SIG$name ($form): exit $got, not $code ($(cat stop.log))"
    grep -qF "imagefilters: $words" stop.log && { [ $form = one ] || grep -qE "imagefilters: interrupted: [12] of 3 pictures not done" stop.log; } || fail "SIG$name ($form): $(cat stop.log)"
    left=$(find "stop-$name" -name '.imagefilters-*')
    [ -z "$left" ] || fail "SIG$name ($form) left $left"
  done
  identify "stop-$name/out/1.png" >/dev/null 2>&1 || fail "SIG$name: the picture written before it is not whole"
done
set +m

# The folder form: a damaged picture among good ones is reported on its
# own line and the others are written; --skip-existing leaves what is there.
mkdir mixed && cp in/png-rgba.png in/jpeg-baseline.jpg truncated.bmp mixed/
said=$("$command" negative mixed/* --out-dir folder 2>&1); got=$?
[ $got = 2 ] || fail "folder form with a damaged picture: exit $got ($said)"
grep -qF "imagefilters: mixed/truncated.bmp: truncated" <<<"$said" || fail "folder form: $said"
grep -qF "2 written, 1 failed" <<<"$said" || fail "folder form summary: $said"
said=$("$command" negative mixed/png-rgba.png mixed/jpeg-baseline.jpg --out-dir folder --skip-existing 2>&1)
grep -qF "0 written, 0 failed, 2 skipped (already there)" <<<"$said" || fail "--skip-existing: $said"

# --help lists every setting with its range and default, from the table.
"$command" negative --help | grep -qF -- "--distance N   \"Distance\": 0 to 100; default 25" || fail "negative --help"
"$command" pixelize --help | grep -qF -- "\"Fine\" to \"Coarse\"; default 16" || fail "pixelize --help"
said=$("$command" contrast in/png-rgba.png out.png --stretch 201 2>&1); got=$?
[ $got = 1 ] && grep -qF -- "--stretch wants 50 to 200: 201" <<<"$said" || fail "--stretch 201: exit $got, $said"

echo "$failures failures"
[ $failures = 0 ]
