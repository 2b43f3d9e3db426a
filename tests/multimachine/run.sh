#!/usr/bin/env bash
# The two-machine run of ./dev.sh test: the store shared by machines A and B over
# GlusterFS (machines.sh): with the volume's default settings, with the settings
# the README gives (the defaults but for quick-read and stat-prefetch, which no
# station can work around: "minimal") and with the fuller settings it gave before
# ("working").
#
#   tests/multimachine/run.sh BIN_DIR
#
# On the default settings --check-shared must fail (they lose data; the lock checks
# still pass there, which is why --check-locks cannot be trusted on its own). On
# the README's settings every check must pass: --check-shared, the lock checks on
# each mount, two counters added to under a lock from both machines, the
# many-station stress run split over the machines, backups on one machine while the
# stations work, a writer killed on A rolled back from B, and two stations through
# the programs, one on each machine. On the fuller settings, --check-shared and the
# counters. First, two sshfs mounts of one directory (sshfs.sh): --check-shared must
# say that locks are not shared between them.
# Without root, /dev/fuse or network namespaces it says "skipped: WHY" and ends
# with status 0.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=$(cd "${1:?usage: run.sh BIN_DIR}" && pwd)
export MM_LIMIT=${MM_LIMIT:-300}

start=$(date +%s)
# sshfs, whose mounts keep each their own locks: the check must say so.
"$HERE/sshfs.sh" "$BIN" || { echo "FAIL: the check on sshfs"; exit 1; }
for config in default minimal working; do
  "$HERE/machines.sh" "$config" bash "$HERE/steps.sh" "$BIN"
  status=$?
  if [ "$status" -eq 77 ]; then
    echo "the two-machine run was skipped"
    exit 0
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: the two-machine run on the $config settings (status $status)"
    exit 1
  fi
done
echo "the two-machine run passed in $(($(date +%s) - start)) s"
