#!/usr/bin/env bash
# The room check must pass a sound platform/ and refuse each way of breaking its
# rules: a wrong-way include, an include of a room from platform/ itself, a folder
# the rules do not name, two files of one name, and a call across rooms made without
# any include (seen only in the built objects). Usage: room_check_test.sh CHECK [CXX]
set -euo pipefail
check=$1
cxx=${2:-c++}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
printf 'video:\nterminal: video\n' >"$tree/rules"

# A sound tree: terminal uses video, both use platform/status.h.
sound() {
  rm -rf "$tree/platform"
  mkdir -p "$tree"/platform/{video,terminal}
  echo 'int StatusCode() { return 0; }' >"$tree/platform/status.cpp"
  echo 'int StatusCode();' >"$tree/platform/status.h"
  printf '#include "platform/status.h"\nint Present();\n' >"$tree/platform/video/video.h"
  printf '#include "platform/video/video.h"\nint Present() { return StatusCode(); }\n' \
    >"$tree/platform/video/video.cpp"
  printf '#include "platform/video/video.h"\nint ReadKey();\n' >"$tree/platform/terminal/backend.h"
  printf '#include "platform/terminal/backend.h"\nint ReadKey() { return Present(); }\n' \
    >"$tree/platform/terminal/backend.cpp"
}
library() {  # builds platform/'s objects into one archive, as the build does
  local objects=()
  while IFS= read -r source; do
    local object=$tree/objects/$(basename "$source").o
    mkdir -p "$tree/objects"
    "$cxx" -c -I"$tree" "$source" -o "$object"
    objects+=("$object")
  done < <(find "$tree/platform" -name '*.cpp')
  rm -f "$tree/libplatform.a"
  ar rcs "$tree/libplatform.a" "${objects[@]}"
  rm -rf "$tree/objects"
}
refused() {  # what, then the check's further arguments
  local what=$1
  shift
  if bash "$check" --rules "$tree/rules" "$tree" "$@" >/dev/null; then
    echo "passed: $what"
    exit 1
  fi
}

sound
bash "$check" --rules "$tree/rules" "$tree" >/dev/null || { echo "a sound tree was refused"; exit 1; }

echo '#include "platform/terminal/backend.h"' >>"$tree/platform/video/video.h"
refused "video including terminal"
sound
echo '#include "platform/video/video.h"' >>"$tree/platform/status.h"
refused "platform/status.h including a room"
sound
mkdir "$tree/platform/extra"
refused "a folder in no room"
sound
cp "$tree/platform/video/video.h" "$tree/platform/terminal/video.h"
refused "two files named video.h"

if ! command -v "$cxx" >/dev/null || ! command -v nm >/dev/null; then
  echo "skipped: the calls (no compiler or nm here)"
  exit 0
fi
sound
library
bash "$check" --rules "$tree/rules" "$tree" "$tree/libplatform.a" >/dev/null ||
  { echo "a sound library was refused"; exit 1; }
# Video calls the terminal through a declaration of its own: no include shows it.
printf 'int ReadKey();\nint Redraw() { return ReadKey(); }\n' >"$tree/platform/video/redraw.cpp"
library
bash "$check" --rules "$tree/rules" "$tree" >/dev/null || { echo "the includes alone were refused"; exit 1; }
refused "video calling terminal" "$tree/libplatform.a"
echo "ok"
