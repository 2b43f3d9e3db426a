#!/usr/bin/env bash
# One entry for a fresh machine:
#   ./dev.sh demo   install what is missing, build, create the demo store, start the menu in it
#   ./dev.sh test   install what is missing, build, run every test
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
# The one list of Debian packages the build, the tests and the benchmarks need:
# compilers and build tools, curses, GoogleTest, SQLite (the index, report and stations
# benchmarks' reference), libpq (the stations benchmark's client of its PostgreSQL
# reference; the server is only needed to run it), clang with its fuzzer runtime,
# clang-format, tmux and faketime (the end-to-end scenarios), libharu (the PDF of a
# report) and the poppler tools (its tests read the PDF back), libcups (print queues)
# with the CUPS scheduler and tools (the tests start a print system of their own),
# python3 (the many-station stress run), libarchive and libcrypto (zeb-backup's archives
# and their checksums), the GlusterFS server and client (the two-machine run: a store
# shared over a network file system).
PACKAGES=(build-essential cmake ninja-build libncurses-dev libgtest-dev libsqlite3-dev libpq-dev
          clang libclang-rt-dev clang-format tmux faketime libhpdf-dev poppler-utils python3
          libarchive-dev libssl-dev glusterfs-server glusterfs-client libcups2-dev cups-daemon
          cups-client)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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
  cmake -S . -B "$BUILD_DIR" -G Ninja -DZEB_SANITIZE="${ZEB_SANITIZE:-OFF}" -DZEB_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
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
    build
    [ -e "$DEMO_DIR/Zb1.Mas" ] || "$BUILD_DIR/bin/zeb-setup" --demo "$DEMO_DIR"
    cd "$DEMO_DIR"
    ZEB_STATION=${ZEB_STATION:-1} exec "$BUILD_DIR/bin/E\$ZEB"
    ;;
  test)
    build
    check_format
    (cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)")
    tests/fuzz/run.sh "${FUZZ_SECONDS:-5}"
    python3 tests/fuzz/stress.py "$BUILD_DIR/bin" "${STRESS_SECONDS:-20}" 4
    tests/multimachine/run.sh "$BUILD_DIR/bin"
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
