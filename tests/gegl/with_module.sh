#!/usr/bin/env bash
# Runs COMMAND with GEGL loading GEGL's own modules and MODULE_DIR's
# imagefilters-gegl.so (tests/gegl/gegl_modules.sh).
#   with_module.sh MODULE_DIR COMMAND [ARGUMENT]...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/gegl_modules.sh"
modules=$(mktemp -d)
trap 'rm -rf "$modules"' EXIT
use_module "$1" "$modules"
shift
"$@"
