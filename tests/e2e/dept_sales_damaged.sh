#!/usr/bin/env bash
# The department sales editor in a real terminal on a cash totals file with one
# damaged value (record 5, sales this week: a half-byte above 9): the form shows the
# record's other values, the damaged one blank with a "*", and says which it is;
# a change to another category is saved, and the damaged bytes stay as they were.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
printf '\xAB' | dd of="$STORE/ZbCsht.Dat" bs=1 seek=$((4 * 128 + 1)) conv=notrunc status=none
cp "$STORE/ZbCsht.Dat" "$E2E_TMP/before"

e2e_start "$STORE" env ZEB_STATION=1 "$BIN/E\$DPT1"
e2e_wait "Select Sales To Edit"
e2e_keys 1
e2e_wait "Select Totals To Edit"
e2e_keys 1
e2e_wait "Select Department"
e2e_keys 1
e2e_wait "Damaged in ZbCsht.Dat: record 5, this week."
e2e_expect_at 14 29 "           *"
e2e_expect_at 25 1 "Press  <Esc>"
e2e_pass "the damaged value is named, and shows blank with a *"

e2e_keys Escape
e2e_wait "Edit Category Totals, then press <Tab>"
e2e_keys 4321.5 Enter
e2e_wait "4321.50"
e2e_keys Tab
e2e_wait "Select Department"
e2e_keys Escape
e2e_wait "Select Sales To Edit"
e2e_keys Escape
e2e_wait "Press <Enter> to Continue"

# Record 1, value 1: 4321.5 as its 8 stored bytes; nothing else changed.
cp "$E2E_TMP/before" "$E2E_TMP/expected"
printf '\x44\x43\x21\x50\x00\x00\x00\x00' |
  dd of="$E2E_TMP/expected" bs=1 seek=0 conv=notrunc status=none
cmp "$E2E_TMP/expected" "$STORE/ZbCsht.Dat" || { echo "FAIL: the cash totals" >&2; exit 1; }
e2e_pass "the change is saved and the damaged bytes are as they were"
