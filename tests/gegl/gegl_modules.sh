# Sourced by the GEGL tests. use_module MODULE_DIR FOLDER fills FOLDER with
# links to GEGL's own modules and to MODULE_DIR's imagefilters-gegl.so and
# exports GEGL_PATH naming it alone: GEGL then loads the module under test
# and no other copy (an installed gegl-imagefilters package's would register
# the same operations a second time).
use_module() {
  local own module
  own=$(pkg-config --variable=pluginsdir gegl-0.4) || { echo "pkg-config does not know gegl-0.4" >&2; return 1; }
  mkdir -p "$2" || return 1
  for module in "$own"/*; do
    [ "$(basename "$module")" = imagefilters-gegl.so ] || ln -sf "$module" "$2/"
  done
  ln -sf "$(cd "$1" && pwd)/imagefilters-gegl.so" "$2/"
  export GEGL_PATH="$2"
}
