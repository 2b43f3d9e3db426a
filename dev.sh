#!/usr/bin/env bash
# One entry for a fresh machine:
#   ./dev.sh demo   install what building and the demo need, build the programs and tools,
#                   create the demo store, start the menu in it (as station 1)
#   ./dev.sh test   install what is missing, build, run every test: one line per stage
#                   at the end, the whole output in TEST_LOG (default build/dev-test.log)
#   ./dev.sh build  install what is missing and build
#   ./dev.sh asan   the tests again in an address and undefined behaviour sanitizer build
#   ./dev.sh tsan   the platform layer's and the index kit's tests in a thread sanitizer build
#   ./dev.sh install  only install what is missing (CI calls it first)
#   ./dev.sh format   check that every source file is clang-format clean
# Options through the environment: BUILD_DIR (default build), ASAN_BUILD_DIR (default
# build-asan), TSAN_BUILD_DIR (default build-tsan),
# DEMO_DIR (default demo-store), FUZZ_SECONDS (default 5 per fuzz target), STRESS_SECONDS
# (default 20: four stations at once on one index, checked as they go; also the
# stations split over two machines in the two-machine run, tests/multimachine/run.sh).
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=$(realpath -m "${BUILD_DIR:-build}")
DEMO_DIR=${DEMO_DIR:-demo-store}
# The Debian packages, in two lists: what building the suite and running the demo
# needs (compilers and build tools, curses, libharu for the PDF of a report, libcups
# for print queues, libarchive and libcrypto for zeb-backup's archives and their
# checksums), and what only the tests and benchmarks add: GoogleTest, SQLite (the
# index, report and stations benchmarks' reference), libpq (the stations benchmark's
# client of its PostgreSQL reference; the server is only needed to run it), clang with
# its fuzzer runtime, clang-format, tmux and faketime (the end-to-end scenarios), the
# poppler tools (the PDF tests read the PDF back), the CUPS scheduler and tools (the
# tests start a print system of their own), python3 (the many-station stress run),
# the GlusterFS server and client (the two-machine run: a store shared over a network
# file system), sshfs with an SFTP server (the check of a mount whose locks stay on
# each machine), and xfsprogs (the power-cut run shuts a file system down).
DEMO_PACKAGES=(build-essential cmake ninja-build libncurses-dev libhpdf-dev libcups2-dev
               libarchive-dev libssl-dev)
TEST_PACKAGES=(libgtest-dev libsqlite3-dev libpq-dev clang libclang-rt-dev clang-format tmux
               faketime poppler-utils cups-daemon cups-client python3 glusterfs-server
               glusterfs-client sshfs openssh-sftp-server xfsprogs)
PACKAGES=("${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# install_packages [PACKAGE...]: those of the list given (all of them by default)
# that are not installed yet.
install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}

build() {
  install_packages
  cmake -S . -B "$BUILD_DIR" -G Ninja -DZEB_SANITIZE="${ZEB_SANITIZE:-OFF}" -DZEB_TESTS=ON \
    -DZEB_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# The programs and tools alone, for the demo: no tests, no benchmarks.
build_demo() {
  install_packages "${DEMO_PACKAGES[@]}"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DZEB_TESTS=OFF -DZEB_BENCH=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}

# stage NAME COMMAND...: one stage of the tests, its output into $TEST_LOG; its line
# of the summary ("passed", "FAILED (status N)", or "skipped: why" where the stage
# said it could not run here) goes to STAGES, and FAILED counts the stages failed.
STAGES=()
FAILED=0
stage() {
  local name=$1 status=0 output line
  shift
  output=$(mktemp)
  echo "=== $name: $*" >>"$TEST_LOG"
  echo "$name ..."
  "$@" >"$output" 2>&1 || status=$?
  cat "$output" >>"$TEST_LOG"
  if [ "$status" -ne 0 ]; then
    line="FAILED (status $status; see $TEST_LOG)"
    FAILED=$((FAILED + 1))
  elif grep -q '^the two-machine run was skipped' "$output"; then
    line=$(grep -o 'skipped: .*' "$output" | tail -1)
    line=${line:-skipped}
  else
    line="passed$(stage_detail "$output")"
  fi
  rm -f "$output"
  STAGES+=("$name: $line")
  echo "$name: $line"
}

# What a passed stage adds to its line: the tests ctest did not run, and why.
stage_detail() {
  local ran skipped
  ran=$(grep -oE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | grep -oE '[0-9]+$' || true)
  skipped=$(grep -cE '\(Skipped\)|\(Not Run\)' "$1" || true)
  [ -n "$ran" ] || return 0
  if [ "$skipped" -gt 0 ]; then
    echo " ($ran tests, $skipped skipped: see \"skipped:\" in $TEST_LOG)"
  else
    echo " ($ran tests)"
  fi
}

check_format() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
  clang-format --dry-run -Werror "${files[@]}"
}

case "${1:-}" in
  install)
    install_packages
    ;;
  format)
    install_packages
    check_format
    ;;
  build)
    build
    ;;
  demo)
    build_demo
    [ -e "$DEMO_DIR/Zb1.Mas" ] || "$BUILD_DIR/bin/zeb-setup" --demo "$DEMO_DIR"
    cd "$DEMO_DIR"
    ZEB_STATION=${ZEB_STATION:-1} exec "$BUILD_DIR/bin/E\$ZEB"
    ;;
  test)
    build
    TEST_LOG=$(realpath -m "${TEST_LOG:-$BUILD_DIR/dev-test.log}")
    : >"$TEST_LOG"
    stage "format" check_format
    stage "unit tests" bash -c 'cd "$1" && ctest --output-on-failure -j"$(nproc)"' - "$BUILD_DIR"
    stage "fuzz smoke" tests/fuzz/run.sh "${FUZZ_SECONDS:-5}"
    stage "stress" python3 tests/fuzz/stress.py "$BUILD_DIR/bin" "${STRESS_SECONDS:-20}" 4
    stage "two machines" tests/multimachine/run.sh "$BUILD_DIR/bin"
    echo
    echo "The whole output is in $TEST_LOG."
    printf '%s\n' "${STAGES[@]}"
    [ "$FAILED" -eq 0 ]
    ;;
  asan)
    BUILD_DIR=$(realpath -m "${ASAN_BUILD_DIR:-build-asan}")
    ZEB_SANITIZE=ON build
    (cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)")
    ;;
  tsan)
    # The lock lease's keeper thread beside the program's, and everything under it.
    # Children of the tests start keepers of their own after a fork. Left out: the
    # read of an index cut short under its mapping, whose bus error would land in
    # the sanitizer's own copy routine, which no handler of the program can leave.
    BUILD_DIR=$(realpath -m "${TSAN_BUILD_DIR:-build-tsan}")
    install_packages
    cmake -S . -B "$BUILD_DIR" -G Ninja -DZEB_TSAN=ON -DZEB_BENCH=OFF >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target test_platform test_indexkit zeb-index
    (cd "$BUILD_DIR" && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0" \
      ctest --output-on-failure -j"$(nproc)" -L '^(platform|indexkit)$' \
        -E '^DamageTest.IndexCutShortDuringACommandGivesReadErrorNotACrash$')
    ;;
  *)
    echo "usage: ./dev.sh demo | test | build | asan | tsan | install | format" >&2
    exit 2
    ;;
esac
