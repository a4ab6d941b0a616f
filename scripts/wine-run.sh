#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix, with a time
# limit so a dialog nobody closes or a crash can never hang a test run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-prefix.sh" "${PROJECT_WINE_ROOT:-$here/../build}"
wine_run "$@"
