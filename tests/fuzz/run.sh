#!/bin/bash
# Builds the fuzz targets with clang into their own build directory and runs each
# for a bounded time, from the seeds fuzz_seed writes into an empty corpus. Usage:
# tests/fuzz/run.sh [SECONDS] (per target; default 5: the ten targets take about a minute).
# Each target gets a temporary directory of its own (on /dev/shm where there is
# one) for the files it has to make; it is removed however the target ends. The
# corpus is kept in the build directory (corpus/TARGET), and the input of a crash
# goes to its artifacts/ folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZEB_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-5}
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=${TMPDIR:-/tmp}
scratch=$(mktemp -d -p "$scratch_root" zebfuzz-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$build/artifacts"
mapfile -t targets <"$build/fuzz_targets.txt"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$scratch/$target"
  if [ -z "$(ls -A "$corpus")" ]; then
    TMPDIR="$scratch/$target" "$build/bin/fuzz_seed" "$target" "$corpus"
  fi
  echo "fuzzing $target for ${seconds}s"
  TMPDIR="$scratch/$target" "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus"
done
