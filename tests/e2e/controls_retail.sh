#!/usr/bin/env bash
# Retail controls through the menu in a real terminal: File, Retail Control with the
# manager password, station B, Ticket Format, lines per page changed, Esc back to
# the menu; the file on disk holds the change and not one byte else differs.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
cp "$STORE/ZbRetl.Ctl" "$E2E_TMP/before"

e2e_clock_at "2025-10-17 09:30:00"
e2e_start "$STORE" "${E2E_AT[@]}" "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_keys Right
e2e_wait "3  Retail Control"
e2e_keys Down Down Enter
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Select Station"
e2e_expect_at 1 2 "Retail Control File"
e2e_expect_at 1 72 "10/17/25"
e2e_expect_at 7 2 "B   Station #2 "
e2e_pass "the station list"

e2e_keys B
e2e_wait "Select Option"
e2e_expect_at 11 21 "5  Ticket Format  "
e2e_keys 5
e2e_wait "Edit Any Settings, then press <Esc>"
e2e_expect_at 9 32 "TICKET FORMAT"
e2e_expect_at 11 38 "Lines per page (6 x inches per page) 33"
e2e_expect_at 12 75 "2"
e2e_keys 40
e2e_wait "(6 x inches per page) 40"
e2e_keys Escape
e2e_wait "Select Option"
e2e_highlighted "5  Ticket Format  "
e2e_pass "ticket format of station 2 changed"

e2e_keys Escape
e2e_wait "Select Station"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_highlighted "3  Retail Control"
e2e_pass "back on the menu at Retail Control"

# Station 2's lines per page is line 30 of its block, line 80 of the file.
sed '80s/^33\r$/40\r/' "$E2E_TMP/before" >"$E2E_TMP/expected"
if ! cmp -s "$E2E_TMP/expected" "$STORE/ZbRetl.Ctl"; then
  echo "FAIL: the retail control file differs from the one change:" >&2
  diff <(tr -d '\r' <"$E2E_TMP/before") <(tr -d '\r' <"$STORE/ZbRetl.Ctl") >&2 || true
  exit 1
fi
cmp -s "$E2E_TMP/before" "$STORE/ZbRetl.Ctl" && { echo "FAIL: nothing was saved" >&2; exit 1; }
e2e_pass "the file holds the change and nothing else"
