#!/usr/bin/env bash
# A full disk and read-only media in a real terminal: the menu cannot write the
# chain request for the item chosen, names the file and the reason, and after Esc
# the station is still in the menu. The store lies on a small file system of the
# scenario's own, which takes the right to mount: without it the scenario is
# skipped (status 77).
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1

disk="$E2E_TMP/disk"
mkdir -p "$disk"
if ! mount -t tmpfs -o size=1m tmpfs "$disk" 2>"$E2E_TMP/mount.err"; then
  echo "skipped: cannot mount a small file system here: $(cat "$E2E_TMP/mount.err")"
  exit 77
fi
# Lazily: the station's window may still stand in the store when the scenario ends.
trap 'umount -l "$disk" 2>/dev/null || true; e2e_cleanup' EXIT

"$BIN/zeb-setup" --demo "$disk/store" >/dev/null
# Read at start-up, written when missing: so that the start itself needs no space.
printf '\0%.0s' $(seq 128) >"$disk/store/Zb4.Mas"

# File, Price List (no password asked: the access table is all zeros).
choose_price_list() {
  e2e_wait "Press <Enter> to Continue"
  e2e_keys Enter
  e2e_wait "Select Option"
  e2e_keys Right
  e2e_wait "2  Price List"
  e2e_keys 2
}

dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
e2e_start "$disk/store" "$BIN/E\$ZEB"
choose_price_list
e2e_wait "Cannot write TCall.1: No space left on device"
e2e_keys Escape
e2e_wait "Select Option or Move bar to option and press <Enter>"
e2e_highlighted "2  Price List"
e2e_pass "full disk: the chain request is named and the menu goes on"

# A station keeps its station lock open for writing while it runs: it leaves first.
e2e_keys Escape Right Right Right Right Right Enter
e2e_wait "[exit 0]"
rm -f "$disk/filler"
mount -o remount,ro "$disk"
e2e_start "$disk/store" "$BIN/E\$ZEB"
choose_price_list
e2e_wait "Cannot open TCall.1: Read-only file system"
e2e_keys Escape
e2e_wait "Select Option or Move bar to option and press <Enter>"
e2e_highlighted "2  Price List"
# The station goes on working: Exit ends it as always.
e2e_keys Escape Right Right Right Right Right Enter
e2e_wait "[exit 0]"
e2e_pass "read-only media: the chain request is named and the menu goes on"
