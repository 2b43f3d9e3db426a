#!/usr/bin/env bash
# Power cuts under the index kit with flushes on (ZEB_SYNC=on): an index on an ext4
# file system of the scenario's own, on a loop device, is cut off with the file
# system's shutdown call without flushing its log (what the disk holds then is what
# a power cut leaves), and mounted again. Every change zeb-index confirmed is there
# afterwards, after an idle pause and while changes flow, and the index is whole.
# Making a loop device and mounting take root, mkfs.ext4 and xfs_io: without them
# the scenario is skipped (status 77).
# The scenario's file system is mounted in a mount namespace of its own: a namespace
# another program makes meanwhile (a test of network mounts beside this one) would
# otherwise take a copy of the mount, keep the shut-down file system alive past the
# unmount, and hand it back shut down to the mount that follows.
if [ -z "${ZEB_E2E_OWN_MOUNTS:-}" ] && command -v unshare >/dev/null &&
  unshare -m --propagation private true 2>/dev/null; then
  ZEB_E2E_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1

for tool in losetup mkfs.ext4 xfs_io; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
image="$E2E_TMP/disk.img"
disk="$E2E_TMP/disk"
mkdir -p "$disk"
truncate -s 64M "$image"
mkfs.ext4 -q -F "$image"
if ! loop=$(losetup -f --show "$image" 2>"$E2E_TMP/err"); then
  echo "skipped: cannot make a loop device here: $(cat "$E2E_TMP/err")"
  exit 77
fi
trap 'umount "$disk" 2>/dev/null || true; losetup -d "$loop" 2>/dev/null || true; e2e_cleanup' EXIT
if ! mount "$loop" "$disk" 2>"$E2E_TMP/err"; then
  echo "skipped: cannot mount a file system here: $(cat "$E2E_TMP/err")"
  exit 77
fi

index() { (cd "$disk" && ZEB_SYNC=on "$BIN/zeb-index" "$@"); }

# The power goes: nothing the disk has not been told to keep is kept. Then the disk
# comes back, once nothing has the file system open any more.
cut_power() { xfs_io -x -c shutdown "$disk"; }
power_back() {
  local tries
  # Something that looks at a new file system (a device prober) may hold it a moment,
  # longer on a busy machine.
  for ((tries = 1; tries < 100; tries++)); do
    umount "$disk" 2>/dev/null && break
    sleep 0.1
  done
  mountpoint -q "$disk" && umount "$disk"
  # A mount namespace made meanwhile by another program (unshare, ip netns exec) keeps
  # a copy of the mount, and with it the file system as the cut left it: mounting the
  # same loop device again would find that one, still cut off. The disk comes back on
  # a loop device of its own, so the file system is read afresh from the image.
  losetup -d "$loop"
  loop=$(losetup -f --show "$image")
  mount "$loop" "$disk"
}

# whole_with INDEX KEY...: the journal left settled as the next station would, each
# key in the index, and the index sound.
whole_with() {
  local name=$1 missing
  shift
  index recover "$name" >/dev/null
  index dump "$name" | cut -f2 | sort >"$E2E_TMP/have"
  printf '%s\n' "$@" | sort | comm -23 - "$E2E_TMP/have" >"$E2E_TMP/missing"
  missing=$(wc -l <"$E2E_TMP/missing")
  [ "$missing" = 0 ] || {
    echo "FAIL: $missing of $# confirmed keys lost in $name: $(head -5 "$E2E_TMP/missing" | xargs)" >&2
    exit 1
  }
  index check "$name" >"$E2E_TMP/check" || { echo "FAIL: $(cat "$E2E_TMP/check")" >&2; exit 1; }
}

# --- After an idle pause ------------------------------------------------------------
index create T.IDX 20 >/dev/null
for round in 1 2 3 4 5 6; do
  for k in $(seq 1 20); do echo "I\\1\\before$round-$k"; done | index run T.IDX >/dev/null
  [ "$(echo "I\\1\\KEY$round" | index run T.IDX | cut -f1)" = 0 ] || {
    echo "FAIL: the insert of round $round was refused" >&2
    exit 1
  }
  sleep 1
  cut_power
  power_back
  whole_with T.IDX "KEY$round"
done
e2e_pass "6 power cuts after an idle pause kept the last confirmed change"

# --- While changes flow -------------------------------------------------------------
for round in 1 2 3; do
  index create F$round.IDX 20 >/dev/null
  for k in $(seq 1 3000); do echo "I\\1\\K$k"; done >"$E2E_TMP/commands"
  (cd "$disk" && ZEB_SYNC=on "$BIN/zeb-index" run F$round.IDX <"$E2E_TMP/commands" \
    >"$E2E_TMP/answers" 2>/dev/null) &
  inserting=$!
  sleep "0.$((2 * round + 1))"
  cut_power
  wait "$inserting" || true
  power_back
  confirmed=$(awk -F'\t' '$1 == 0' "$E2E_TMP/answers" | wc -l)
  keys=()
  for ((k = 1; k <= confirmed; k++)); do keys+=("K$k"); done
  whole_with F$round.IDX "${keys[@]}"
  echo "round $round: $confirmed changes confirmed before the cut, all kept"
done
e2e_pass "3 power cuts while changes flowed kept every confirmed change"

# --- Four stations changing one index, their flushes shared -------------------------
for round in 1 2 3; do
  index create S$round.IDX 20 >/dev/null
  stations=()
  for s in 1 2 3 4; do
    for k in $(seq 1 2000); do echo "I\\1\\S${s}K$k"; done >"$E2E_TMP/commands$s"
    (cd "$disk" && ZEB_SYNC=on "$BIN/zeb-index" run S$round.IDX <"$E2E_TMP/commands$s" \
      >"$E2E_TMP/answers$s" 2>/dev/null) &
    stations+=($!)
  done
  sleep "0.$((2 * round + 1))"
  cut_power
  for pid in "${stations[@]}"; do wait "$pid" || true; done
  power_back
  keys=()
  total=0
  for s in 1 2 3 4; do
    confirmed=$(awk -F'\t' '$1 == 0' "$E2E_TMP/answers$s" | wc -l)
    total=$((total + confirmed))
    for ((k = 1; k <= confirmed; k++)); do keys+=("S${s}K$k"); done
  done
  whole_with S$round.IDX "${keys[@]}"
  echo "round $round: $total changes of 4 stations confirmed before the cut, all kept"
done
e2e_pass "3 power cuts while 4 stations changed one index kept every confirmed change"
