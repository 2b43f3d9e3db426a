#!/usr/bin/env bash
# zeb-backup beside a real station: while station 2 edits the A/R control settings
# (E$CTL2, holding the file's edit lock), a backup says it waits for that lock and
# for station 2, and gives up at its limit with nothing written; a restore over the
# store is refused naming station 2; once the station leaves the edit, the backup
# goes through and its archive verifies.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
ARCHIVE="$E2E_TMP/store.tar.zst"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
"$BIN/zeb-backup" "$STORE" "$E2E_TMP/before.tar.zst" >/dev/null

printf ' %d  %d \r\n' 4 3 >"$STORE/TCall.2"
e2e_start "$STORE" env ZEB_STATION=2 "$BIN/E\$CTL2"
e2e_wait "Edit Any Settings, then press <Esc>"

if "$BIN/zeb-backup" --wait 1 "$STORE" "$ARCHIVE" >"$E2E_TMP/out" 2>&1; then
  echo "FAIL: the backup went through while station 2 held the A/R control file" >&2
  exit 1
fi
grep -q "waiting for the edit lock of ZbArct.Ctl (.*), held by station 2" "$E2E_TMP/out" ||
  { echo "FAIL: the backup did not name the lock and station 2:" >&2; cat "$E2E_TMP/out" >&2; exit 1; }
grep -q "nothing was written" "$E2E_TMP/out" || { cat "$E2E_TMP/out" >&2; exit 1; }
[ ! -e "$ARCHIVE" ] || { echo "FAIL: an archive was left" >&2; exit 1; }
e2e_pass "a backup waits for the station editing the A/R control file, names it, and gives up"

if "$BIN/zeb-backup" --restore "$E2E_TMP/before.tar.zst" "$STORE" >"$E2E_TMP/out" 2>&1; then
  echo "FAIL: a restore went through while station 2 held a lock" >&2
  exit 1
fi
grep -q "station 2 .*holds the lock .*Nothing was restored" "$E2E_TMP/out" ||
  { echo "FAIL: the restore did not name station 2:" >&2; cat "$E2E_TMP/out" >&2; exit 1; }
e2e_pass "a restore over the store is refused while station 2 holds a lock"

e2e_keys Escape
e2e_wait "Select Option or Move bar"
"$BIN/zeb-backup" --wait 10 "$STORE" "$ARCHIVE" >"$E2E_TMP/out" 2>&1 ||
  { echo "FAIL: the backup after the edit:" >&2; cat "$E2E_TMP/out" >&2; exit 1; }
"$BIN/zeb-backup" --verify "$ARCHIVE" | grep -q "150 customers, 272 A/R transactions, 10 departments"
e2e_pass "once the station leaves the edit the backup goes through and verifies"
