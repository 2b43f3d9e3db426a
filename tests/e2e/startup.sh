#!/usr/bin/env bash
# Start-up in a real terminal: a store without its file table, the demo store, a
# clock that was never set, and a connection number past the store's stations.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1

mkdir -p "$E2E_TMP/empty"
e2e_start "$E2E_TMP/empty" "$BIN/E\$ZEB"
e2e_wait "[exit 1]"
e2e_expect_at 10 10 "File Zb1.Mas Not Found"
e2e_pass "missing file table"

"$BIN/zeb-setup" --demo "$E2E_TMP/demo" >/dev/null
e2e_start "$E2E_TMP/demo" "$BIN/E\$ZEB"
e2e_wait "Sparkle Dry Cleaners"
e2e_pass "demo store heading"

e2e_clock_at "1985-06-01 10:00:00"
e2e_start "$E2E_TMP/demo" "${E2E_AT[@]}" "$BIN/E\$ZEB"
e2e_wait "Invalid System Date"
e2e_expect_at 10 28 " Invalid System Date 06/01/85"
e2e_expect_at 18 1 " Reenter The Date "
e2e_pass "unset clock refused"

e2e_start "$E2E_TMP/demo" env ZEB_STATION=21 "$BIN/E\$ZEB"
e2e_wait "[exit 1]"
e2e_expect_at 10 10 "Setting ZEB_STATION=21 is not one of this store's stations (1 to 3)"
e2e_pass "connection past the store's stations refused, the setting named"
