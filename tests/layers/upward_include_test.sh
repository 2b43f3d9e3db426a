#!/usr/bin/env bash
# The layer check must refuse a platform file that includes the toolkit, and a
# program folder that includes another program's, and pass a tree without either.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,toolkit,menu,controls}
echo '#include "platform/video.h"' >"$tree/toolkit/screen.h"
echo '#include "toolkit/screen.h"' >"$tree/menu/menu.cpp"
bash "$check" "$tree" >/dev/null || { echo "a sound tree was refused"; exit 1; }
echo '#include "toolkit/screen.h"' >"$tree/platform/video.h"
if bash "$check" "$tree" >/dev/null; then echo "platform -> toolkit passed"; exit 1; fi
rm "$tree/platform/video.h"
echo '#include "menu/menu.h"' >"$tree/controls/controls.cpp"
if bash "$check" "$tree" >/dev/null; then echo "controls -> menu passed"; exit 1; fi
echo "ok"
