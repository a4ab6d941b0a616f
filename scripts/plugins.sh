# What the scripts take from the tree, sourced: the plug-ins named in
# PLUGINS, and the dialogs' control ids by their names in the plug-ins' ids
# headers (filters/*/*_ids.h), where each is written once.
plugins_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plugins=()
while read -r plugin_name; do
  [[ $plugin_name =~ ^[a-z0-9_]+$ ]] && plugins+=("$plugin_name")
done <"$plugins_root/PLUGINS"

# control_id NAME: the number "#define NAME N" gives in an ids header.
control_id() {
  local id
  id=$(sed -nE "s/^#define $1 ([0-9]+).*/\\1/p" "$plugins_root"/filters/*/*_ids.h | head -n 1)
  [ -n "$id" ] || { echo "no control id named $1 in filters/*/*_ids.h" >&2; return 1; }
  echo "$id"
}

# plugin_label NAME, plugin_section NAME: the menu label and the store
# section of filters/NAME, from its descriptors in the plug-in's code (no
# section: nothing).
plugin_label() {
  local label
  label=$(sed -nE 's/.*\.menuLabel = "([^"]*)".*/\1/p' "$plugins_root/filters/$1"/*.cpp | head -n 1)
  [ -n "$label" ] || { echo "no menu label in filters/$1" >&2; return 1; }
  echo "$label"
}
plugin_section() {
  sed -nE 's/.*\.section = "([^"]*)".*/\1/p' "$plugins_root/filters/$1"/*.cpp | head -n 1
}
# plugin_has_dialog NAME: whether its descriptor names a dialog template.
plugin_has_dialog() { grep -q '\.dialogTemplate = "' "$plugins_root/filters/$1"/*.cpp; }

# plugin_about NAME FIELD: a field of filters/NAME/about.txt ("summary",
# "main job", "main job caption"), its first line "FIELD: value". Read by
# the shell itself: the main job asks for every plug-in's before it starts.
plugin_about() {
  local file="$plugins_root/filters/$1/about.txt" line
  [ -f "$file" ] || { echo "there is no $file" >&2; return 1; }
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line == "$2:"* ]] || continue
    line=${line#"$2:"}
    echo "${line#"${line%%[! ]*}"}"
    return 0
  done <"$file"
}

# main_job_options NAME: plughost's options for NAME in the main job, each
# control id named in them as its number.
main_job_options() {
  local word options=()
  for word in $(plugin_about "$1" "main job"); do
    if [[ $word == IDC_* ]]; then options+=("$(control_id "$word")") || return 1
    else options+=("$word"); fi
  done
  echo "${options[*]}"
}
