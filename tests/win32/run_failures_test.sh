#!/usr/bin/env bash
# The main job when something fails, its plug-ins spread over several
# plughost processes: a picture that cannot be read is said once, with exit
# status 2 and no result named; a plug-in that cannot be loaded, whichever
# process runs it, is said once with plughost's reason, the other results
# are named as written, and the job exits 1 without a contact sheet. The
# broken plug-in is a file of text in place of its DLL, in a folder that
# links to RUN_BIN's other programs.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo="$here/../.."
work=$(mktemp -d "${TMPDIR:-/tmp}/run-failures.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
source "$repo/scripts/plugins.sh"

convert -size 300x200 -seed 3 plasma:fractal "$work/photo.jpg" || exit 1
echo "not a picture" >"$work/junk.jpg"

# CASE|PICTURE|BROKEN PLUG-IN (none: -)|EXIT STATUS|THE ONE LINE ON STDERR
cases=(
  "unreadable|junk.jpg|-|2|run.sh: $work/junk.jpg: not a picture file"
  "costly encode first|photo.jpg|posterize|1|run.sh: posterize: plughost: cannot load "
  "quick encode last|photo.jpg|pixelize|1|run.sh: pixelize: plughost: cannot load "
  "middle turn|photo.jpg|soften|1|run.sh: soften: plughost: cannot load "
)
for case in "${cases[@]}"; do
  IFS='|' read -r label picture broken expected said <<<"$case"
  bin="$work/bin-$broken"
  mkdir -p "$bin"
  for file in "$RUN_BIN"/*; do ln -sf "$file" "$bin/"; done
  [ "$broken" = - ] || { rm -f "$bin/$broken.dll"; echo "not a library" >"$bin/$broken.dll"; }
  RUN_BIN=$bin RUN_OUT="$work/out" timeout 300 bash "$repo/scripts/run.sh" "$work/$picture" >"$work/stdout" 2>"$work/stderr"
  status=$?
  check "$label: exit $expected (it is $status)" '[ $status = "$expected" ]'
  check "$label: one line on stderr" '[ "$(wc -l <"$work/stderr")" = 1 ]'
  check "$label: it says \"$said\"" '[[ "$(cat "$work/stderr")" == "$said"* ]]'
  check "$label: no contact sheet" '[ ! -e "$work/out/contact-sheet.png" ]'
  for name in "${plugins[@]}"; do
    if [ "$broken" = - ] || [ "$name" = "$broken" ]; then
      check "$label: $name not named as written" '! grep -q "^  $name: " "$work/stdout"'
    else
      check "$label: $name named as written" 'grep -qx "  $name: $work/out/$name.jpg ([0-9.]* s)" "$work/stdout"'
    fi
  done
  if [ $failures != 0 ]; then
    echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
  fi
done
[ $failures = 0 ]
