#!/usr/bin/env bash
# --check-shared on sshfs, whose clients keep each their own locks: two sshfs mounts
# of one directory of this machine stand in for two machines (each mount has its
# own inodes, so a lock taken through one is not seen through the other, as between
# two machines). sshfs talks to the SFTP server directly through a pipe: no ssh, no
# network. Both checks must meet and say that locks are not shared; then zeb-setup
# and a program started in a store there refuse the mount as the check does.
#
#   tests/multimachine/sshfs.sh BIN_DIR
#
# Without sshfs, its SFTP server, /dev/fuse or the right to mount, it says
# "skipped: WHY" and ends with status 0. Everything it made goes at the end.
set -uo pipefail
BIN=$(cd "${1:?usage: sshfs.sh BIN_DIR}" && pwd)
skip() { echo "skipped: sshfs: $*"; exit 0; }
command -v sshfs >/dev/null || skip "sshfs is not installed (Debian sshfs)"
command -v fusermount >/dev/null || command -v fusermount3 >/dev/null || skip "fusermount is missing"
SFTP=
for candidate in /usr/lib/openssh/sftp-server /usr/lib/sftp-server /usr/libexec/sftp-server; do
  [ -x "$candidate" ] && SFTP=$candidate && break
done
[ -n "$SFTP" ] || skip "no SFTP server (Debian openssh-sftp-server)"
[ -c /dev/fuse ] || skip "no /dev/fuse"

RUN=$(mktemp -d /tmp/zeb-sshfs-XXXXXX)
mkdir "$RUN/store" "$RUN/a" "$RUN/b"
# sshfs runs this in place of ssh, whatever arguments it gives.
printf '#!/bin/sh\nexec %s\n' "$SFTP" >"$RUN/sftp"
chmod 700 "$RUN/sftp"
UNMOUNT=$(command -v fusermount || command -v fusermount3)
pids=()
cleanup() {
  for side in a b; do mountpoint -q "$RUN/$side" && "$UNMOUNT" -u "$RUN/$side"; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$RUN"
}
trap cleanup EXIT
for side in a b; do
  sshfs -f -o ssh_command="$RUN/sftp" "localhost:$RUN/store" "$RUN/$side" 2>"$RUN/sshfs.$side" &
  pids+=($!)
done
for side in a b; do
  for _ in $(seq 100); do mountpoint -q "$RUN/$side" && break; sleep 0.05; done
  mountpoint -q "$RUN/$side" || skip "cannot mount: $(cat "$RUN/sshfs.$side")"
done

(cd "$RUN/a" && timeout 200 "$BIN/zeb-setup" --check-shared . >"$RUN/out.a" 2>&1) &
a=$!
(cd "$RUN/b" && timeout 200 "$BIN/zeb-setup" --check-shared . >"$RUN/out.b" 2>&1)
status_b=$?
wait "$a"
status_a=$?
verdict="Locks are not shared between the machines"
if ! [ "$status_a" -eq 1 ] || ! [ "$status_b" -eq 1 ] || ! grep -q "$verdict" "$RUN/out.a" ||
  ! grep -q "$verdict" "$RUN/out.b" || [ -n "$(ls -A "$RUN/store")" ]; then
  echo "FAIL (sshfs): zeb-setup --check-shared (status $status_a and $status_b):"
  sed 's/^/    a: /' "$RUN/out.a"
  sed 's/^/    b: /' "$RUN/out.b"
  ls -A "$RUN/store" | sed 's/^/    left: /'
  exit 1
fi
echo "PASS (sshfs): zeb-setup --check-shared on two mounts says locks are not shared, and leaves nothing"

# What the check refuses, the making of a store and the programs' start refuse in
# its words: a store made beside the mount is refused once seen through it.
words=$("$BIN/zeb-setup" --check-locks "$RUN/a" 2>&1 | sed 's/^zeb-setup: //')
made=$("$BIN/zeb-setup" --demo "$RUN/a/new" 2>&1)
status_made=$?
"$BIN/zeb-setup" --demo "$RUN/store/demo" >/dev/null
started=$(cd "$RUN/a/demo" && TERM=xterm ZEB_STATION=1 timeout 20 "$BIN/E\$ZEB" </dev/null 2>&1 >/dev/null)
status_started=$?
if [ "$status_made" -eq 1 ] && [ "$made" = "zeb-setup: $words" ] && [ ! -e "$RUN/store/new" ] &&
  [ "$status_started" -eq 1 ] && [ "$started" = "E\$ZEB: $words" ]; then
  echo "PASS (sshfs): zeb-setup and E\$ZEB refuse the mount in the words of the check"
  exit 0
fi
echo "FAIL (sshfs): the mount the check refuses (\"$words\"):"
echo "    zeb-setup --demo (status $status_made): $made"
echo "    E\$ZEB (status $status_started): $started"
exit 1
