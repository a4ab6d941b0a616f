#!/usr/bin/env bash
# The warm session of scripts/wine-prefix.sh as the scripts call it, under
# set -e as the main job runs: with nothing holding the session it starts
# the server, a holder and Wine's services, and returns; while the holder's
# Wine program runs it starts nothing. Wine's programs are stood in for by
# functions that note their calls.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/wineprefix/drive_c/windows/Fonts"
touch "$work/wineprefix/.project-ready"
calls="$work/calls"
wineserver() { echo "wineserver $*" >>"$calls"; }
wine() { echo "wine $*" >>"$calls"; }
setsid() { echo "setsid $*" >>"$calls"; }
source "$here/../../scripts/wine-prefix.sh" "$work"
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

# A call as the main job makes it (in this shell, under set -e), then what
# it started, once its detached holder has been started too.
call() {
  rm -f "$calls"
  wine_keep_session
  for _ in $(seq 50); do
    grep -q "wine_hold_session" "$calls" 2>/dev/null && break
    [ -n "${1:-}" ] && break   # nothing to wait for
    sleep 0.1
  done
  said=$(cat "$calls" 2>/dev/null || true)
}

for holder in "none" "one that has ended"; do
  rm -f "$WINEPREFIX/.session-holder.pid"
  [ "$holder" = none ] || echo 999999999 >"$WINEPREFIX/.session-holder.pid"
  call
  check "holder $holder: the server is started for 30 s (calls: $said)" 'grep -qx "wineserver -p30" <<<"$said"'
  check "holder $holder: a holder is started" 'grep -q "^setsid bash -c .*wine_hold_session" <<<"$said"'
  check "holder $holder: the services and the desktop are started detached" \
    'grep -qx "setsid wine cmd.exe /c exit" <<<"$said"'
done

sleep 60 &
echo $! >"$WINEPREFIX/.session-holder.pid"
call quick
check "a holder's program that runs: nothing started (calls: ${said:-none})" '[ -z "$said" ]'
check "the call's time is noted" '[ -s "$WINEPREFIX/.session-used" ]'
kill %1 2>/dev/null || true

echo "$failures checks failed"
[ $failures = 0 ]
