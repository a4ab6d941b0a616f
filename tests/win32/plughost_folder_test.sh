#!/usr/bin/env bash
# The folder form through scripts/plughost, as a user runs it from a shell:
# a folder of pictures spread over several processes, a damaged picture
# among them, the progress line on a terminal and only the summary
# elsewhere, a refused plan, and a run stopped with Ctrl+C and resumed with
# --skip-existing, the results of one process and of several equal to the
# one-file form's, and an output that cannot be written counted as failed.
# Every result is compared with ImageMagick's negative of its picture.
#   plughost_folder_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" plughost-folder "${1:-}"

# 40 pictures of a megapixel, one with a space in its name.
mkdir "in folder"
im -size 1200x900 plasma:fractal -seed 3 -depth 8 "in folder/p0.png"
for i in $(seq 1 39); do im "in folder/p0.png" -roll "+$((i * 7))+$((i * 3))" "in folder/p$i.png"; done
mv "in folder/p7.png" "in folder/p 7.png"
head -c 3000 "in folder/p0.png" >damaged.png
total=40

# Every output a whole picture, the negative of its input.
results_right() {   # results_right FOLDER: all of them, or only those there
  local folder=$1 all=${2:-} input name
  for input in "in folder"/*.png; do
    name=${input##*/}
    if [ ! -e "$folder/$name" ]; then
      [ -z "$all" ] && continue
      echo "  missing: $folder/$name"
      return 1
    fi
    [ "$(convert "$input" -negate - | compare -metric AE - "$folder/$name" null: 2>&1)" = 0 ] ||
      { echo "  wrong: $folder/$name"; return 1; }
  done
}
no_temporaries() { ! ls "$1" | grep -q '\.tmp'; }

# Not on a terminal: the damaged picture on its own line of stderr with its
# Linux path; on stdout nothing but the summary; exit 2.
timeout 300 "$plughost" run negative "in folder"/*.png damaged.png --out-dir out --dialog none --jobs 3 \
  >stdout.txt 2>stderr.txt
status=$?
check "a damaged picture among 40 gives exit $status_bad_picture (was $status)" [ $status = $status_bad_picture ]
check "stdout is one summary line: $(cat stdout.txt)" \
  grep -qxE "$total written, 1 failed in [0-9.]+ s" stdout.txt
check "stdout has nothing else" [ "$(wc -l <stdout.txt)" = 1 ]
check "the damaged picture on one line of its own, named as typed: $(cat stderr.txt)" \
  grep -qx "plughost: damaged.png: truncated.*" stderr.txt
check "stderr has nothing else" [ "$(wc -l <stderr.txt)" = 1 ]
check "every good picture written right" results_right out all
check "no temporary file left" no_temporaries out

# On a terminal: one line of progress, rewritten in place.
rm -rf out
script -qec "timeout 300 '$plughost' run negative 'in folder'/p1*.png --out-dir out --dialog none --jobs 2" \
  /dev/null >terminal.txt
check "the progress line: pictures done of the total, a rate, the time left" \
  grep -qaE '[0-9]+ of 11 pictures, [0-9.]+ a second, ([0-9]+ s left|time left not known yet)' terminal.txt
check "the summary after it" grep -qaE '11 written, 0 failed in [0-9.]+ s' terminal.txt

# A refused plan: one line, though every process finds it; nothing written.
rm -rf out
mkdir out
timeout 300 "$plughost" run negative "in folder/p1.png" "in folder/p1.png" "in folder/p2.png" --out-dir out \
  --dialog none --jobs 3 >stdout.txt 2>stderr.txt
status=$?
check "two inputs to one name: exit $status_usage (was $status)" [ $status = $status_usage ]
check "said once: $(cat stderr.txt)" \
  grep -qx "plughost: two pictures would be written to out/p1.png: .*" stderr.txt
check "said once, and no summary" [ "$(cat stdout.txt stderr.txt | wc -l)" = 1 ]
check "nothing written" [ -z "$(ls out)" ]

# Ctrl+C (the whole process group, as a terminal sends it) as soon as the
# first result is there; then the same run with --skip-existing finishes
# the rest. Should the run end before the interrupt, the checks still hold.
# A temporary file as a writer killed earlier leaves it must go too.
rm -rf out
mkdir out
echo half >out/~write-4242-1.tmp
set -m
timeout 300 "$plughost" run negative "in folder"/*.png --out-dir out --dialog none --jobs 2 >stdout.txt 2>&1 &
run=$!
set +m
for _ in $(seq 1 600); do
  [ -n "$(ls out 2>/dev/null | grep -v '\.tmp')" ] && break
  sleep 0.1
done
kill -INT -- "-$run"
wait $run
status=$?
echo "  interrupted run: exit $status: $(cat stdout.txt)"
check "an interrupted run exits $status_interrupted (or $status_done when it was done first)" \
  [ $status = $status_interrupted -o $status = $status_done ]
check "no temporary file left after the interrupt" no_temporaries out
check "what is there is whole and right" results_right out
there=$(ls out | wc -l)
timeout 300 "$plughost" run negative "in folder"/*.png --out-dir out --dialog none --jobs 3 --skip-existing \
  >stdout.txt 2>stderr.txt
status=$?
if [ "$there" = $total ]; then expected="0 written, 0 failed, $total skipped"; else
  expected="$((total - there)) written, 0 failed, $there skipped"
fi
check "resumed: exit $status_done (was $status)" [ $status = $status_done ]
check "resumed: $expected (said: $(cat stdout.txt))" grep -q "^$expected (already there) in" stdout.txt
check "resumed: every picture written right" results_right out all

# The folder form's results equal the one-file form's, picture by picture,
# through one process that takes them in turn (each reusing the memory of
# the pictures before, while it writes one and reads the next) and through
# three that share them: pictures of other sizes and kinds one after the
# other, a larger after a smaller and back, JPEGs of other qualities and
# chroma samplings, with alpha and without, and a damaged one among them.
# Every picture is done once: the summary counts each outcome, and a
# picture taken by two processes would count twice.
mkdir mixed
convert -size 640x480 plasma:fractal -seed 5 -depth 8 mixed/a-large.png
convert mixed/a-large.png -resize 50% -quality 75 -sampling-factor 2x2 mixed/b-small.jpg
convert mixed/a-large.png -quality 95 -sampling-factor 1x1 mixed/c-large.jpg
convert mixed/a-large.png -resize 31x17! \( +clone -fx 'i/w' \) -alpha off -compose CopyOpacity -composite \
  -depth 8 mixed/d-alpha.png
convert mixed/a-large.png -resize 200x300! BMP3:mixed/e-tall.bmp
convert mixed/a-large.png -resize 1300x1000! -quality 85 mixed/f-larger.jpg
convert mixed/a-large.png -resize 9x2000! -depth 8 mixed/g-narrow.png
convert mixed/a-large.png -resize 3x3! -quality 60 mixed/h-tiny.jpg
head -c 2000 mixed/f-larger.jpg >mixed/i-damaged.jpg
convert mixed/a-large.png -roll +40+10 -resize 1000x700! -depth 8 mixed/j-after.png
good_mixed=$(($(ls mixed | wc -l) - 1))
for input in mixed/*; do
  name=${input##*/}
  [ "$name" = i-damaged.jpg ] && continue
  "$plughost" run negative "$input" "one-$name" --dialog none >/dev/null 2>&1
  "$plughost" run negative "$input" "one-${name%.*}.jpg" --dialog none >/dev/null 2>&1
done
# Each in its own format, then all as JPEG (what one JPEG read says of its
# quality and sampling must not reach the next picture's JPEG).
for run in "own 1" "jpg 1" "own 3" "jpg 3"; do
  read -r format jobs <<<"$run"
  option=()
  [ $format = jpg ] && option=(--out-format jpg)
  out="mixed-$format-$jobs"
  "$plughost" run negative mixed/* --out-dir "$out" "${option[@]}" --dialog none --jobs "$jobs" \
    >"$out.txt" 2>"$out.err"
  status=$?
  what="mixed pictures through $jobs process(es), $format format"
  check "$what: exit $status_bad_picture (was $status)" [ $status = $status_bad_picture ]
  check "$what: each picture counted once: $(cat "$out.txt")" grep -qE "^$good_mixed written, 1 failed in" "$out.txt"
  check "$what: the damaged one said once: $(cat "$out.err")" \
    [ "$(grep -c "^plughost: mixed/i-damaged.jpg: " "$out.err")" = 1 ]
  check "$what: nothing but the good pictures written" [ "$(ls "$out" | wc -l)" = $good_mixed ]
  for input in mixed/*; do
    name=${input##*/}
    [ "$name" = i-damaged.jpg ] && continue
    [ $format = jpg ] && name=${name%.*}.jpg
    check "$what: $name is the one-file form's, byte for byte" cmp -s "$out/$name" "one-$name"
  done
done

# A result that cannot be written is never counted or said as written: an
# output already there and read-only, among others that three processes
# write.
mkdir -p locked
cp "in folder"/p1[0-5].png locked/
mkdir locked-out
echo "kept as it is" >locked-out/p12.png
chmod a-w locked-out/p12.png
timeout 300 "$plughost" run negative locked/*.png --out-dir locked-out --dialog none --jobs 3 \
  >stdout.txt 2>stderr.txt
status=$?
check "a read-only output among six: exit $status_write_failed (was $status)" [ $status = $status_write_failed ]
check "the summary counts it failed: $(cat stdout.txt)" grep -qE "^5 written, 1 failed in" stdout.txt
check "it is said as not written: $(cat stderr.txt)" \
  grep -qx "plughost: locked/p12.png: cannot write locked-out/p12.png: the file is read-only" stderr.txt
check "and it is left as it was" [ "$(cat locked-out/p12.png)" = "kept as it is" ]
others_right() {
  local name
  for name in p10 p11 p13 p14 p15; do
    [ "$(convert "in folder/$name.png" -negate - | compare -metric AE - "locked-out/$name.png" null: 2>&1)" = 0 ] ||
      return 1
  done
}
check "the others written right" others_right
check "no temporary file left" no_temporaries locked-out
chmod u+w locked-out/p12.png

# A run that comes after Wine's desktop would have ended (a second after the
# last program), its output read through a pipe as a script reads it
# (out=$(scripts/plughost ...)): once plughost has ended, no other program
# holds the pipe open, so its reader is not kept waiting for one.
sleep 1.5
mkfifo output.pipe
"$plughost" run negative "in folder/p0.png" one.png --dialog none >output.pipe 2>&1 &
exec 5<output.pipe
wait $!
status=$?
holders=$(exec 5<&-   # this shell's own end, the reader's
  find /proc/[0-9]*/fd -lname "$work/output.pipe" 2>/dev/null | grep -v "^/proc/$$/" |
    while read -r fd; do pid=${fd#/proc/}; pid=${pid%%/*}; echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"; done 2>/dev/null)
said=$(timeout 20 cat <&5)
exec 5<&-
check "a piped run after a pause: exit 0 ($status), its output read ($said)" [ $status = 0 -a -n "$said" ]
check "and nothing holds its output pipe once it has ended: ${holders:-none}" [ -z "$holders" ]

echo "$failures checks failed"
[ $failures = 0 ]
