#!/usr/bin/env bash
# plughost through scripts/plughost as a careful user would try it: an input
# is never written over by any name of it, each run filters with its own
# --set values whatever runs beside it, a stopped or crashed run never says
# it succeeded and leaves no temporary file, and one run never takes
# another's temporary files for abandoned. Each group is a table of cases.
#   plughost_truth_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" plughost-truth "${1:-}"
bin="${PLUGHOST_BIN:-$here/../../build/win32/bin}"
fault="$bin/testplugins/testfault.dll"
run() { timeout 300 "$plughost" "$@"; }
no_temporaries() { ! find "$@" -name '~write-*.tmp' | grep -q .; }
im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; exit 1; }; }

im -size 40x30 plasma:fractal -seed 5 -depth 8 a.png
mkdir src
cp a.png src/a.png
cp a.png "src/a long picture name.png"
ln -s src link
ln src/a.png hard.png
original=$(md5sum <src/a.png)

# --- an input is never written over, by any name of it ------------------------
# Each: the command's files and options; every one is refused before any
# work (exit 1), naming both files, with the input unchanged.
overwrites=(
  "folder form, the output folder a symbolic link to the inputs' folder|src/a.png --out-dir link"
  "folder form, the input through a symbolic link, the output folder its target|link/a.png --out-dir src"
  "one file, OUT another name of IN through a symbolic link|link/a.png src/a.png"
  "one file, OUT a hard link of IN|hard.png src/a.png"
  "one file, OUT the short 8.3 name of IN|src/a long picture name.png|src/A_LO~YGS.PNG"
  "one file, the same name|src/a.png src/a.png"
)
for entry in "${overwrites[@]}"; do
  IFS='|' read -r what first second <<<"$entry"
  if [ -n "${second:-}" ]; then arguments=("$first" "$second"); else read -ra arguments <<<"$first"; fi
  before=$(md5sum <"${arguments[0]}")
  run run negative "${arguments[@]}" --dialog none >out.txt 2>&1
  status=$?
  check "$what: exit $status_usage (was $status): $(cat out.txt)" [ $status = $status_usage ]
  check "$what: the input unchanged" [ "$(md5sum <"${arguments[0]}")" = "$before" ]
  check "$what: both names said" grep -qF "${arguments[0]}" out.txt
done
check "the hard-linked input unchanged" [ "$(md5sum <src/a.png)" = "$original" ]

# --- concurrent --set runs each filter with their own values -----------------
# Ten runs on one store at once, each with its own pair of values; each
# output must equal that pair's output made alone, and the store must end
# with one run's whole pair.
mkdir -p sets/alone sets/together
for v in 1 2 3 4 5 6 7 8 9 10; do
  run run contrast a.png "sets/alone/$v.png" --dialog ok --store "sets/alone/$v.ini" \
    --set CONTRAST.SHIFT=$((v * 9 - 50)) --set CONTRAST.STRETCH=$((100 + v * 7)) >/dev/null 2>&1
done
pids=()
for v in 1 2 3 4 5 6 7 8 9 10; do
  run run contrast a.png "sets/together/$v.png" --dialog ok --store sets/shared.ini \
    --set CONTRAST.SHIFT=$((v * 9 - 50)) --set CONTRAST.STRETCH=$((100 + v * 7)) >/dev/null 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
own=0
for v in 1 2 3 4 5 6 7 8 9 10; do
  cmp -s "sets/alone/$v.png" "sets/together/$v.png" && own=$((own + 1))
done
check "ten runs side by side: each ran with its own values ($own of 10)" [ $own = 10 ]
shift_value=$(tr -d '\r' <sets/shared.ini | sed -n 's/^SHIFT=//p')
stretch_value=$(tr -d '\r' <sets/shared.ini | sed -n 's/^STRETCH=//p')
check "the store holds one run's whole set (SHIFT=$shift_value STRETCH=$stretch_value)" \
  [ $(((shift_value + 50) / 9 * 7 + 100)) = "$stretch_value" ]

# --- the store's lock holds between Wine servers and other programs ----------
# Twenty runs, half under one TMPDIR and half under another (through the
# wrapper, and plughost.exe under Wine itself, where the two would be two
# servers), each setting its own key: every key kept.
mkdir -p servers/a servers/b
source "$here/../../scripts/wine-prefix.sh" "$(cd "$here/../.." && pwd)/build" >/dev/null 2>&1
hows=(wrapper wine)
# Debian 13's Wine does not start at all with TMPDIR set (its server
# aborts), so there no second server can be made that way: only the wrapper,
# which leaves TMPDIR to its own files, is tried there.
wine_starts() { timeout 120 wine cmd.exe /c exit </dev/null >/dev/null 2>&1; }
if ! TMPDIR="$work/servers/a" wine_starts; then
  check "wine: what fails to start under a TMPDIR starts without one" wine_starts
  echo "skipped: wine: this Wine does not start with TMPDIR set, so it makes no second server"
  hows=(wrapper)
fi
for how in "${hows[@]}"; do
  store="servers/$how.ini"
  pids=()
  for i in $(seq 1 20); do
    side=$([ $((i % 2)) = 0 ] && echo a || echo b)
    if [ $how = wrapper ]; then
      TMPDIR="$work/servers/$side" run run negative a.png "servers/$how-$i.png" --dialog none --store "$store" \
        --set "KEYS.K$i=$i" >/dev/null 2>&1 &
    else
      TMPDIR="$work/servers/$side" timeout 300 wine "$bin/plughost.exe" run "$(windows_path "$bin/negative.dll")" \
        a.png "servers/$how-$i.png" --dialog none --store "$store" --set "KEYS.K$i=$i" >/dev/null 2>&1 &
    fi
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  kept=0
  for i in $(seq 1 20); do tr -d '\r' <"$store" | grep -qx "K$i=$i" && kept=$((kept + 1)); done
  check "$how: twenty runs under two TMPDIRs on one store kept every key ($kept of 20)" [ $kept = 20 ]
done
# A program that is not Wine holds the store's lock (an fcntl lock on byte 0
# of STORE.lock) while it reads, waits and writes the store; a run's --set
# meanwhile waits for it, so neither write is lost.
printf '[KEYS]\r\nOLD=1\r\n' >servers/other.ini
python3 - servers/other.ini <<'PY' &
import fcntl, os, sys, time
store = sys.argv[1]
lock = os.open(store + ".lock", os.O_RDWR | os.O_CREAT)
fcntl.lockf(lock, fcntl.LOCK_EX, 1, 0)
text = open(store, "rb").read()
open(store + ".held", "w").close()
time.sleep(2)
open(store, "wb").write(text + b"OTHER=1\r\n")
fcntl.lockf(lock, fcntl.LOCK_UN, 1, 0)
PY
holder=$!
for _ in $(seq 1 100); do [ -e servers/other.ini.held ] && break; sleep 0.05; done
run run negative a.png servers/other.png --dialog none --store servers/other.ini --set KEYS.RUN=1 >/dev/null 2>&1
wait $holder
check "beside a program that is not Wine holding the lock, both writes kept: $(tr -d '\r' <servers/other.ini | tr '\n' ' ')" \
  bash -c "tr -d '\r' <servers/other.ini | grep -qx OTHER=1 && tr -d '\r' <servers/other.ini | grep -qx RUN=1"

# --- a stopped run says so, exits 128 + the signal, and leaves no temporary --
im -size 1500x1000 plasma:fractal -seed 8 -resize '6000x4000!' -depth 8 big.png
mkdir -p stop/many
for i in 1 2 3 4 5 6 7 8; do cp big.png "stop/many/b$i.png"; done
run run negative big.png stop/reference.png --dialog none >/dev/null 2>&1
whole() {   # whole FOLDER: every output there is the reference, byte for byte
  local output
  for output in "$1"/*.png; do [ -e "$output" ] || continue; cmp -s "$output" stop/reference.png || return 1; done
}
# Each: the signal, where it goes (the wrapper, or its process group as a
# terminal sends it), the seconds before it, the form.
stops=(
  "INT group 0.8 one"   "TERM wrapper 0.8 one"   "HUP wrapper 0.8 one"
  "INT group 1.5 folder" "TERM wrapper 1.5 folder" "HUP group 1.5 folder"
  "INT group 0.05 folder"
)
for entry in "${stops[@]}"; do
  read -r signal target delay form <<<"$entry"
  what="SIG$signal to the $target after $delay s, $form form"
  case $signal in INT) expected=$status_interrupted ;; TERM) expected=$status_terminated ;; *) expected=$status_hung_up ;; esac
  rm -rf stop/out stop/one.png
  set -m
  if [ $form = one ]; then
    timeout 300 "$plughost" run negative big.png stop/one.png --dialog none >stop/said.txt 2>&1 &
  else
    timeout 300 "$plughost" run negative stop/many/*.png --out-dir stop/out --dialog none --jobs 2 >stop/said.txt 2>&1 &
  fi
  pid=$!
  set +m
  sleep "$delay"
  wrapper=$(pgrep -P "$pid" -f scripts/plughost | head -n 1)
  if [ $target = group ]; then kill -"$signal" -- "-$pid"; else kill -"$signal" "${wrapper:-$pid}"; fi
  wait "$pid"
  status=$?
  check "$what: exit $expected (was $status): $(tr '\n' ' ' <stop/said.txt)" [ "$status" = "$expected" ]
  if [ $form = one ]; then
    check "$what: says OUT was not written" grep -q "stop/one.png was not written" stop/said.txt
    check "$what: no OUT" [ ! -e stop/one.png ]
  else
    check "$what: the summary says what was not done" grep -qE 'not done in [0-9.]+ s: interrupted$' stop/said.txt
    check "$what: every output there is whole" whole stop/out
  fi
  check "$what: no temporary file" no_temporaries stop
done
# kill -9 of the wrapper: its plughost processes stop by themselves, leaving
# no temporary file, and its state folder goes.
mkdir -p stop/private
TMPDIR="$work/stop/private" timeout 300 "$plughost" run negative stop/many/*.png --out-dir stop/out9 --dialog none \
  --jobs 2 >/dev/null 2>&1 &
pid=$!
sleep 1.5
kill -KILL "$(pgrep -P "$pid" -f scripts/plughost | head -n 1)"
wait "$pid"
# Its processes name the state folder in it, as a Linux or a Windows path.
private="${work//[^A-Za-z0-9]/.}.stop.private"
for _ in $(seq 1 150); do
  pgrep -f "$private" >/dev/null || [ -n "$(ls stop/private)" ] || break
  sleep 0.2
done
processes_end() { ! pgrep -f "$private" >/dev/null; }
check "kill -9 of the wrapper: its plughost processes end" processes_end
check "kill -9 of the wrapper: its plughost processes stopped rather than finish the run ($(ls stop/out9 | wc -l) of 8)" \
  [ "$(ls stop/out9 | wc -l)" -lt 8 ]
check "kill -9 of the wrapper: its state folder goes" [ -z "$(ls stop/private)" ]
check "kill -9 of the wrapper: no temporary file" no_temporaries stop/out9
check "kill -9 of the wrapper: every output there is whole" whole stop/out9

# --- one run's Ctrl+C never touches another run's temporary files ------------
# Two runs write into one folder; the first is stopped; the second ends
# with every picture written. A temporary file whose writer holds its lock
# (here a program that is not Wine) stays; one nobody holds goes.
rm -rf stop/shared
mkdir -p stop/shared
python3 - stop/shared/~write-1-1.tmp <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
os.write(fd, b"a writer's unfinished output")
fcntl.lockf(fd, fcntl.LOCK_EX, 1, 1 << 36)
open(sys.argv[1] + ".held", "w").close()
time.sleep(20)
PY
holder=$!
echo abandoned >stop/shared/~write-2-1.tmp
for _ in $(seq 1 100); do [ -e stop/shared/~write-1-1.tmp.held ] && break; sleep 0.05; done
set -m
timeout 300 "$plughost" run negative stop/many/b[1-4].png --out-dir stop/shared --dialog none --jobs 2 >/dev/null 2>&1 &
first=$!
set +m
for i in 5 6 7 8; do ln -sf "$work/stop/many/b$i.png" "stop/other$i.png"; done
run run negative stop/other*.png --out-dir stop/shared --dialog none --jobs 2 >stop/second.txt 2>&1 &
second=$!
sleep 1.5
kill -INT -- "-$first"
wait "$first"
wait "$second"
status=$?
check "the run beside a stopped one: exit 0 (was $status): $(cat stop/second.txt)" [ $status = $status_done ]
check "the run beside a stopped one: all four written" grep -q "^4 written, 0 failed" stop/second.txt
check "a locked temporary file of another writer stays" [ -e stop/shared/~write-1-1.tmp ]
check "an abandoned temporary file goes" [ ! -e stop/shared/~write-2-1.tmp ]
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
rm -f stop/shared/~write-1-1.tmp*

# --- a plug-in that crashes -----------------------------------------------------
# testfault.dll faults by the picture's width; each fault is said with its
# kind, address and module, exit 3; in the folder form the others go on in
# a fresh process with the run's own settings (blue + 7).
mkdir -p crash/in
faults=("1 access violation" "2 division by zero" "3 stack overflow" "4 illegal instruction")
for width in 1 2 3 4 9 10 11; do im -size "${width}x3" xc:'rgb(10,20,30)' "crash/in/w$width.png"; done
for entry in "${faults[@]}"; do
  read -r width kind <<<"$entry"
  run run "$fault" "crash/in/w$width.png" "crash/w$width.png" --dialog none >crash/said.txt 2>&1
  status=$?
  check "$kind: exit $status_bad_plugin (was $status)" [ $status = $status_bad_plugin ]
  tr -d '\r' <crash/said.txt >crash/lines.txt   # plughost's lines end as on Windows
  check "$kind: said: $(cat crash/lines.txt)" \
    grep -qxE "plughost: crash/in/w$width.png: the plug-in failed: $kind at 0x[0-9A-F]{8} in testfault.dll" crash/lines.txt
  check "$kind: no output" [ ! -e "crash/w$width.png" ]
done
run run "$fault" crash/in/*.png --out-dir crash/out --dialog ok --store crash/store.ini --set TESTFAULT.ADD=7 \
  --jobs 2 >crash/said.txt 2>&1
status=$?
check "the folder form with four crashing pictures: exit $status_bad_plugin (was $status)" [ $status = $status_bad_plugin ]
check "the folder form counts them: $(tail -n 1 crash/said.txt)" grep -qE '^3 written, 4 failed in' crash/said.txt
for width in 9 10 11; do
  check "w$width.png after the crashes ran with the run's settings" \
    [ "$(convert "crash/out/w$width.png" -format '%[pixel:p{0,0}]' info:)" = "srgb(10,20,37)" ]
done

# --- --skip-existing takes only a regular file as a result that is there ----
mkdir -p skip/in
for name in file folder link; do cp a.png "skip/in/$name.png"; done
mkdir -p skip/out/folder.png
echo "a result already there" >skip/out/file.png
echo "a result elsewhere" >skip/elsewhere.png
ln -s ../elsewhere.png skip/out/link.png
run run negative skip/in/*.png --out-dir skip/out --dialog none --skip-existing --jobs 1 >skip/said.txt 2>&1
status=$?
check "a folder at an output's name: exit $status_write_failed (was $status)" [ $status = $status_write_failed ]
check "it fails that picture, said: $(cat skip/said.txt)" \
  grep -qx "plughost: skip/in/folder.png: cannot write skip/out/folder.png: a folder has that name" skip/said.txt
check "a file and a link to one are there already" grep -qE '^0 written, 1 failed, 2 skipped' skip/said.txt

# --- the store: a byte order mark, a symbolic link --------------------------------
printf '\xEF\xBB\xBF[NEGATIVE]\r\nCOLORS=5\r\n' >bom.ini
printf '[NEGATIVE]\r\nCOLORS=5\r\n' >plain.ini
run run negative a.png bom.png --dialog ok --store bom.ini --set NEGATIVE.DISTANCE=30 >/dev/null 2>&1
run run negative a.png plain.png --dialog ok --store plain.ini --set NEGATIVE.DISTANCE=30 >/dev/null 2>&1
check "a store that starts with a byte order mark reads as without it" cmp -s bom.png plain.png
check "and keeps one [NEGATIVE] section" [ "$(grep -c NEGATIVE bom.ini)" = 1 ]
mkdir -p real
printf '[NEGATIVE]\r\nCOLORS=5\r\n' >real/store.ini
ln -s real/store.ini linked.ini
run run negative a.png linked.png --dialog ok --store linked.ini --set NEGATIVE.DISTANCE=30 >/dev/null 2>&1
check "a store that is a symbolic link stays one" [ -L linked.ini ]
check "and its target gets the value" bash -c "tr -d '\r' <real/store.ini | grep -qx DISTANCE=30"

# --- names: options end at --, outcomes no name can fake, as typed ---------------
mkdir -p names/in
cp a.png names/in/--x.png
cp a.png "names/in/1 written, 0 failed.png"
cp a.png lines.png   # where a name split at its line break would find it
cp a.png "names/in/two
lines.png"
run run negative --dialog none -- names/in/--x.png names/--skip-existing.png >names/said.txt 2>&1
status=$?
check "-- ends the options: exit 0 (was $status): $(cat names/said.txt)" [ $status = $status_done ]
check "-- ends the options: both names files" [ -s names/--skip-existing.png ]
check "the one-file form prints the names as typed: $(cat names/said.txt)" \
  grep -qF "names/in/--x.png -> names/--skip-existing.png" names/said.txt
run run negative "names/in/1 written, 0 failed.png" "names/in/two
lines.png" --out-dir names/out --dialog none >names/said.txt 2>&1
status=$?
# A line break is no letter of a Windows name: that picture fails, said so.
check "names that read as outcomes or hold a line break: exit $status_bad_picture (was $status): $(cat names/said.txt)" \
  [ $status = $status_bad_picture ]
check "each counted as what it is" grep -qE '^1 written, 1 failed in' names/said.txt
check "the one named as an outcome written" [ -s "names/out/1 written, 0 failed.png" ]
check "no picture that was not asked for" [ ! -e names/out/lines.png ]
ln -s loop1.png names/loop2.png
ln -s loop2.png names/loop1.png
run run negative names/loop1.png names/loop.png --dialog none >names/said.txt 2>&1
check "a symbolic-link loop is said in words: $(cat names/said.txt)" \
  bash -c "grep -q 'loop of symbolic links' names/said.txt && ! grep -q 'system error' names/said.txt"
run run negative a.png names/defaults.png --dialog none --store names/store.ini --set NEGATIVE.COLORS=1 \
  >names/said.txt 2>&1
check "--dialog none after --set says that the defaults run: $(cat names/said.txt)" \
  grep -q "with --dialog none the plug-in runs with its compiled-in defaults" names/said.txt

echo "$failures checks failed"
[ $failures = 0 ]
