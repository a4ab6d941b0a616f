# What the shell tests of picture files share; sourced, after `set -uo
# pipefail`, by each:
#   source "$(dirname "${BASH_SOURCE[0]}")/picture_fixture.sh" NAME [WORK FOLDER]
# It sets `here` (this folder) and `plughost` (scripts/plughost, which
# PLUGHOST_BIN may point at another build), makes `work`, a fresh folder
# NAME.XXXXXX under WORK FOLDER (default: $TMPDIR or /tmp) that is removed
# when the test exits, and runs the rest of the test in it.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
plughost="$here/../../scripts/plughost"
source "$here/../../scripts/plughost-status.sh"   # the exit statuses by name
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/$1.XXXXXX") || { echo "cannot make a work folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# im, reference_pictures and make_good_pictures; a picture that cannot be
# made stops the test.
source "$here/../common/test_pictures.sh"
im() { convert "$@" || { echo "cannot make a test picture: convert $*" >&2; exit 1; }; }

# check WHAT CONDITION...: runs CONDITION, says "ok: WHAT" or "FAILED: WHAT"
# and counts the failures in `failures`.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
