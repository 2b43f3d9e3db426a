#!/usr/bin/env bash
# Two stations edit the cash sales of one department at once, each in its own
# E$DPT1 process: station 1 changes category 1, station 2 category 2, station 1
# saves first. Station 2's save must not put back the value of category 1 that
# its form still shows: both changes are on disk, and nothing else changed. Each
# save holds the locks of its records from its read to its write.
source "$(dirname "$0")/lib/tmux.bash"
source "$(dirname "$0")/lib/dept_sales.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
cp -a "$STORE" "$E2E_TMP/before"

e2e_start "$STORE" env ZEB_STATION=1 "$BIN/E\$DPT1"
STATION1=$E2E_RUN
open_alterations
e2e_start_beside "$STORE" env ZEB_STATION=2 "$BIN/E\$DPT1"
STATION2=$E2E_RUN
open_alterations
e2e_expect_at 25 64 "Stn: 2"
e2e_pass "both stations show the cash sales of Alterations"

e2e_use "$STATION1"
e2e_keys 1111.25 Enter
e2e_wait "1111.25"
e2e_use "$STATION2"
e2e_keys Down 2222.75 Enter
e2e_wait "2222.75"
e2e_use "$STATION1"
e2e_keys Tab
e2e_wait "Select Department"
e2e_use "$STATION2"
e2e_keys Tab
e2e_wait "Select Department"
e2e_pass "both saved"

expect_both_edits "$E2E_TMP/before/ZbCsht.Dat" "$E2E_TMP/expected"
cmp "$E2E_TMP/expected" "$STORE/ZbCsht.Dat" || { echo "FAIL: the cash totals" >&2; exit 1; }
e2e_pass "both changes are on disk"

e2e_use "$STATION1"
see_both_edits
e2e_pass "station 1 shows both"

for station in "$STATION1" "$STATION2"; do
  e2e_use "$station"
  e2e_keys Escape
  e2e_wait "Select Sales To Edit"
  e2e_keys Escape
  e2e_wait "Press <Enter> to Continue"
done
cmp "$E2E_TMP/expected" "$STORE/ZbCsht.Dat" || { echo "FAIL: the cash totals" >&2; exit 1; }
# The saves locked their records: the lock files stay in the lock folder. Their
# journal stays beside the totals file, spent.
[ "$(head -c 8 "$STORE/ZbCsht.Dat.SAV")" = ZEBSAVE0 ] || { echo "FAIL: the journal" >&2; exit 1; }
diff -r -x ZbCsht.Dat -x ZbCsht.Dat.SAV -x 'Zb4.Mas' -x .locks "$E2E_TMP/before" "$STORE" ||
  { echo "FAIL: other files changed" >&2; exit 1; }
e2e_pass "both stations back at the menu, nothing else changed"
