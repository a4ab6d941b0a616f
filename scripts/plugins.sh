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
