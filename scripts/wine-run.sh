#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix, with a time
# limit so a dialog nobody closes or a crash can never hang a test run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-prefix.sh" "${PROJECT_WINE_ROOT:-$here/../build}"
wine_run "$@"
status=$?
# 139 is Wine's own loader dying of SIGSEGV, seen once as a test program that
# had already passed was torn down on a machine loaded by other test runs. A
# fault in the Windows program itself shows as Wine's "Unhandled exception"
# and the program's own exit status, never as this signal, so such a run says
# nothing about the program and is started once more.
if [ "$status" = 139 ]; then
  echo "wine-run.sh: Wine itself crashed (SIGSEGV); running $1 once more" >&2
  wine_run "$@"
  status=$?
fi
exit "$status"
