#!/usr/bin/env bash
# scripts/hostapp and scripts/plughost --dialog show as a user runs them on a
# Linux desktop, here an Xvfb display: from another folder with a relative
# Linux path, hostapp's window and the plug-in's dialog appear as windows of
# that X display (so Wine's X11 driver draws them), through one prefix made
# once; without a display both say what to do and make nothing.
# HOSTAPP_BIN names the build's programs.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${DESKTOP_TEST_WORK:-$(mktemp -d)}
export HOSTAPP_WINE_ROOT="$work/desktop" PLUGHOST_DESKTOP_ROOT="$work/desktop"
export PLUGHOST_BIN="$HOSTAPP_BIN"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits up to 60 s for a top-level X window whose name holds $1.
wait_x_window() {
  for _ in $(seq 120); do
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$1" && return 0
    sleep 0.5
  done
  return 1
}

if [ "${1:-}" = --inside ]; then
  cd "$work/pictures"
  "$root/scripts/hostapp" red.png >"$work/hostapp.log" 2>&1 &
  wait_x_window "red.png - hostapp" || fail "no X window \"red.png - hostapp\": $(cat "$work/hostapp.log")"
  source "$root/scripts/wine-prefix.sh" "$work/desktop"
  wineserver -k
  wait
  made=$(stat -c %Y "$WINEPREFIX/.x11-ready")
  sleep 1
  "$root/scripts/plughost" run negative red.png negative.png >"$work/plughost.log" 2>&1 &
  wait_x_window "Negative" || fail "no X window \"Negative\": $(cat "$work/plughost.log")"
  wineserver -k
  wait
  [ -e negative.png ] && fail "the dialog was never answered, yet plughost wrote its output"
  [ "$(stat -c %Y "$WINEPREFIX/.x11-ready")" = "$made" ] || fail "the prefix was made a second time"
  xwininfo -root -tree >"$work/windows.log"
  exit $((failures > 0))
fi

trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures"
convert -size 64x48 xc:red "$work/pictures/red.png"

# Without a display: a plain line on what to do, exit 1, no prefix made.
cd "$work/pictures"
for command in "hostapp red.png" "plughost run negative red.png out.png"; do
  program=${command%% *}
  output=$(env -u DISPLAY "$root/scripts/$program" ${command#* } 2>&1)
  status=$?
  [ "$status" = 1 ] || fail "$program without a display: exit $status"
  grep -q "DISPLAY is not set" <<<"$output" && grep -q "xvfb-run -a" <<<"$output" ||
    fail "$program without a display said: $output"
done
[ -e "$work/desktop" ] && fail "a prefix was made although there was no display"

DESKTOP_TEST_WORK=$work timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/desktop_scripts_test.sh" --inside || fail "on the Xvfb display (above)"
if [ "$failures" -gt 0 ]; then echo "$failures failed"; exit 1; fi
echo "passed"
