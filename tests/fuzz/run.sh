#!/bin/bash
# Builds the index kit's fuzz targets with clang into their own build directory and
# runs each for a bounded time. Usage: tests/fuzz/run.sh [SECONDS] (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZEB_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-20}
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"
for target in command_text node_reader repair; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  if [ "$target" != command_text ] && [ -z "$(ls -A "$corpus")" ]; then
    "$build/bin/fuzz_seed" "$corpus"
  fi
  echo "fuzzing $target for ${seconds}s"
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"
done
