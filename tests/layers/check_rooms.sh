#!/usr/bin/env bash
# Fails when a file of one room of platform/ uses another room that its rules
# (platform_rooms.txt beside this script) do not give it. Usage:
#
#   check_rooms.sh [--rules FILE] ROOT [LIBRARY]
#
# Checks the includes of every file under ROOT/platform/, and, given the built
# platform library (an ar archive), the calls as well: a symbol that one room's
# object leaves undefined and another room's object defines is a use of that room,
# whether or not a header was included for it. Also fails on a folder of platform/
# that the rules do not name, a room they name that is not there, and two files of
# the same name in different rooms (the library would not tell them apart).
set -euo pipefail
rules=$(cd "$(dirname "$0")" && pwd)/platform_rooms.txt
if [ "${1:-}" = --rules ]; then
  rules=$2
  shift 2
fi
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 [--rules FILE] ROOT [LIBRARY]" >&2; exit 2; }
root=$1
library=${2:-}
[ -z "$library" ] || library=$(realpath "$library")
cd "$root/platform"
status=0
fail() {
  echo "$*"
  status=1
}

declare -A uses=()
while IFS= read -r line; do
  line=${line%%#*}
  [[ "$line" == *:* ]] || continue
  room=${line%%:*}
  room=${room//[[:space:]]/}
  uses[$room]=" . $room $(echo ${line#*:}) "
done <"$rules"
uses[.]=" . "

for folder in */; do
  folder=${folder%/}
  [ -n "${uses[$folder]:-}" ] || fail "platform/$folder/ is in no room of $(basename "$rules")"
done
for room in "${!uses[@]}"; do
  [ "$room" = . ] || [ -d "$room" ] || fail "the room $room of $(basename "$rules") has no folder platform/$room/"
done

room_of() {  # a path under platform/ -> its room, "." for platform/ itself
  [[ "$1" == */* ]] && echo "${1%%/*}" || echo .
}

declare -A file_of_stem=()
while IFS= read -r -d '' file; do
  file=${file#./}
  name=${file##*/}
  if [ -n "${file_of_stem[$name]:-}" ]; then
    fail "platform/$file and platform/${file_of_stem[$name]} have the same name"
  fi
  file_of_stem[$name]=$file
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

# Includes: "platform/ROOM/..." is a use of ROOM, "platform/NAME.h" of platform/ itself.
while IFS=: read -r file line include; do
  file=${file#./}
  target=${include#*\"platform/}
  target=${target%%\"*}
  from=$(room_of "$file")
  to=$(room_of "$target")
  if [[ "${uses[$from]:-}" != *" $to "* ]]; then
    fail "platform/$file:$line: ${from/#./platform} may not use ${to/#./platform} (platform/$target)"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"platform/' . \
           --include='*.h' --include='*.cpp' || true)

# Calls: the undefined symbols of each object against the global definitions of the
# others. Weak definitions (inline functions, templates) are made wherever they are
# used, so they say nothing of where a symbol belongs.
if [ -n "$library" ]; then
  command -v nm >/dev/null || { echo "no nm here to read $library with" >&2; exit 2; }
  symbols=$(nm -A -P "$library" | awk 'NF >= 3 { print $1, $2, $3 }')
  [ -n "$symbols" ] || { echo "no symbols read from $library" >&2; exit 2; }
  declare -A defined_in=()
  declare -A wanted=()
  while read -r member symbol type; do
    member=${member#*[}
    member=${member%]:}
    source=${member%.o}
    file=${file_of_stem[$source]:-}
    [ -n "$file" ] || { fail "$(basename "$library") holds $member, which no file of platform/ makes"; continue; }
    case $type in
      U) wanted["$file $symbol"]=1 ;;
      [TDBRGSCui]) defined_in[$symbol]=$file ;;
    esac
  done <<<"$symbols"
  for entry in "${!wanted[@]}"; do
    file=${entry%% *}
    symbol=${entry#* }
    home=${defined_in[$symbol]:-}
    [ -n "$home" ] || continue
    from=$(room_of "$file")
    to=$(room_of "$home")
    if [[ "${uses[$from]}" != *" $to "* ]]; then
      fail "platform/$file: ${from/#./platform} may not use ${to/#./platform}: it calls $(c++filt "$symbol") (platform/$home)"
    fi
  done
fi
exit $status
