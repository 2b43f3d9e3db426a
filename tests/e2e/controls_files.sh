#!/usr/bin/env bash
# The settings editor E$CTL2 in a real terminal on settings files that are not as
# they should be: a damaged A/R control file names its lines before the form and
# goes back as it was read; a file made read-only is not replaced and keeps its
# mode, and the notice gives the reason; a directory in place of the retail control
# file is said at once; a store where no lock can be made names the reason instead
# of "Locked". Each run starts
# E$CTL2 for its menu item and ends at the menu.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

# controls COLUMN ITEM: E$CTL2 as station 1 for that menu item.
controls() {
  printf ' %d  %d \r\n' "$1" "$2" >"$STORE/TCall.1"
  e2e_start "$STORE" env ZEB_STATION=1 "$BIN/E\$CTL2"
}
back_at_menu() {
  e2e_wait "Select Option or Move bar"
}

# --- A damaged A/R control file ---------------------------------------------------
# Line 2 (preprinted forms) no integer, line 9 (days) no number, the file cut after
# line 12: the form's lines 13-15 are missing.
cp "$STORE/ZbArct.Ctl" "$E2E_TMP/sound"
awk 'NR == 2 { print "x7\r"; next } NR == 9 { print "abc\r"; next } NR <= 12 { print }' \
  "$E2E_TMP/sound" >"$E2E_TMP/damaged"
cp "$E2E_TMP/damaged" "$STORE/ZbArct.Ctl"
controls 4 3
e2e_wait "* Cannot Read Lines 2, 9, 13-15 of ZbArct.Ctl *"
e2e_expect_at 25 1 "Press  <Esc>"
e2e_keys Escape
e2e_wait "Edit Any Settings, then press <Esc>"
e2e_expect_at 11 30 "  "
e2e_expect_at 12 30 " "
e2e_pass "the lines that could not be read are named before the form, and shown blank"
e2e_keys Escape
back_at_menu
[ "$(sed -n 2p "$STORE/ZbArct.Ctl")" = $'x7\r' ] || { echo "FAIL: line 2 rewritten" >&2; exit 1; }
[ "$(sed -n 9p "$STORE/ZbArct.Ctl")" = $'abc\r' ] || { echo "FAIL: line 9 rewritten" >&2; exit 1; }
[ "$(wc -l <"$STORE/ZbArct.Ctl")" = 25 ] || { echo "FAIL: not written whole" >&2; exit 1; }
e2e_pass "left alone, they go back as they were read"

# --- A file made read-only --------------------------------------------------------
cp "$E2E_TMP/sound" "$STORE/ZbArct.Ctl"
chmod 0440 "$STORE/ZbArct.Ctl"
cp "$STORE/ZbArct.Ctl" "$E2E_TMP/read-only"
controls 4 3
e2e_wait "Edit Any Settings, then press <Esc>"
e2e_keys Down Down Down Down Down Down Down 3 Escape
e2e_wait "* Cannot Write ZbArct.Ctl - Not Saved *"
e2e_wait "Cannot write ZbArct.Ctl: Permission denied"
e2e_keys Escape
back_at_menu
cmp -s "$E2E_TMP/read-only" "$STORE/ZbArct.Ctl" || { echo "FAIL: replaced" >&2; exit 1; }
[ "$(stat -c %a "$STORE/ZbArct.Ctl")" = 440 ] || { echo "FAIL: mode changed" >&2; exit 1; }
ls "$STORE" | grep -q '\.new' && { echo "FAIL: a temporary file stayed" >&2; exit 1; }
e2e_pass "a read-only file is not replaced, keeps its mode, and the reason is said"

# --- A directory in place of the retail control file ------------------------------
mv "$STORE/ZbRetl.Ctl" "$E2E_TMP/retail"
mkdir "$STORE/ZbRetl.Ctl"
controls 2 3
e2e_wait "* Cannot Read ZbRetl.Ctl *"
e2e_keys Escape
back_at_menu
rmdir "$STORE/ZbRetl.Ctl"
mv "$E2E_TMP/retail" "$STORE/ZbRetl.Ctl"
e2e_pass "a directory in place of the retail control file is said at once"

# --- No lock can be made ----------------------------------------------------------
rm -rf "$STORE/.locks"
touch "$STORE/.locks"
controls 2 3
e2e_wait "Cannot lock ZbRetl.Ctl: the lock file"
e2e_wait "cannot be opened: Not a"
if e2e_screen | grep -q "Locked"; then
  echo "FAIL: taken for another station's lock" >&2
  exit 1
fi
e2e_keys Escape
back_at_menu
e2e_pass "a lock that cannot be made is named with its reason"
