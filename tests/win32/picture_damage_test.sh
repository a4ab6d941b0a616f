#!/usr/bin/env bash
# Damaged picture files through plughost, as a user would bring them: for
# each format, 300 files made from a few good ones (TIFF and BMP of several
# layouts among them) with bytes changed, cut short, put in or taken out.
# Each run must end in exit 0 with a picture written, or exit 2 with one
# line naming the file and a reason and nothing written: never a crash
# (Wine's exit 5 or a page fault), a hang, or another outcome.
#   picture_damage_test.sh [WORK FOLDER]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" picture-damage "${1:-}"

make_good_pictures good || exit 1

# 300 damaged files per format, the same ones every run.
mkdir bad
python3 - <<'PY' || { echo "cannot make the damaged files" >&2; exit 1; }
import os, random
random.seed(20270102)
good = sorted(os.listdir("good"))
for kind in ("png", "jpeg", "tiff", "gif", "bmp"):
    sources = [open("good/" + name, "rb").read() for name in good if name.startswith(kind)]
    for n in range(300):
        data = bytearray(sources[n % len(sources)])
        how = random.randrange(4)
        if how == 0:    # a few bytes changed, mostly in the headers
            for _ in range(random.randint(1, 8)):
                at = random.randrange(min(len(data), 96)) if random.random() < 0.5 else random.randrange(len(data))
                data[at] = random.randrange(256)
        elif how == 1:  # cut short
            data = data[:random.randrange(len(data))]
        elif how == 2:  # bytes put in
            at = random.randrange(len(data))
            data[at:at] = bytes([random.randrange(256)]) * random.randint(1, 16)
        else:           # bytes taken out
            at = random.randrange(len(data))
            del data[at:at + random.randint(1, 16)]
        open("bad/%s-%03d.pic" % (kind, n), "wb").write(data)
PY

# Each file through plughost, eight at a time; one line per file: name, exit, lines said, output written.
one() {
  local input=$1 output="${1%.pic}.png" said status
  said=$(timeout 60 "$plughost" run flip "$input" "$output" --dialog cancel 2>&1)
  status=$?
  printf '%s %s %s %s %s\n' "$input" "$status" "$(grep -c . <<<"$said")" "$([ -s "$output" ] && echo written || echo none)" \
    "$(grep -cF "$(basename "$input"): " <<<"$said")"
}
export -f one
export plughost
ls bad/*.pic | xargs -P 8 -n 1 bash -c 'one "$0"' >results.txt

failures=0
for kind in png jpeg tiff gif bmp; do
  read=$(grep -c "^bad/$kind-[0-9]*\.pic 0 .* written" results.txt)
  refused=$(grep -cE "^bad/$kind-[0-9]*\.pic 2 1 none 1$" results.txt)
  total=$(grep -c "^bad/$kind-" results.txt)
  echo "$kind: $read read, $refused refused with one line, of $total"
  if [ "$total" != 300 ] || [ $((read + refused)) != 300 ]; then
    grep "^bad/$kind-" results.txt | grep -vE " 0 .* written | 2 1 none 1$" | head -n 5
    failures=$((failures + 1))
  fi
done
echo "$failures formats failed"
[ $failures = 0 ]
