#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. The layers, lowest
# first, are listed in layers.txt beside this script; above them each program's own
# folder (program_folders.txt), which may use every layer but no other program's folder;
# programs/, tools/, tests/ and bench/ may use anything. Inside platform/, its rooms are
# checked by check_rooms.sh.
set -euo pipefail
lists=$(cd "$(dirname "$0")" && pwd)
root=${1:-$lists/../..}
cd "$root"

mapfile -t layers <"$lists/layers.txt"
mapfile -t programs <"$lists/program_folders.txt"
status=0

check() {  # folder, allowed folders...
  local folder=$1
  shift
  [ -d "$folder" ] || return 0
  local allowed=" $* "
  while IFS=: read -r file line include; do
    local target=${include#*\"}
    target=${target%%/*}
    if [[ "$allowed" != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/ (${include//[[:space:]]/ })"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$folder" \
             --include='*.h' --include='*.cpp' || true)
}

below=()
for layer in "${layers[@]}"; do
  below+=("$layer")
  check "$layer" "${below[@]}"
done
for program in "${programs[@]}"; do
  check "$program" "${layers[@]}" "$program"
done
exit $status
