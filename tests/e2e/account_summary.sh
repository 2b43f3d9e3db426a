#!/usr/bin/env bash
# The account summary in a real terminal on the demo store, started from a shell in
# the store directory as its billing program would start it: everyone by name with
# detail, the report found under print/ and read with zeb-print; leaving, the billing
# program is not installed and the menu comes instead. Then stations 3 and 12 print
# at the same moment, each with its own sort, each report whole. Then a printer
# command that talks, takes its time and is stopped, one that fails, and two
# stations on one printer device.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo --stations 20 "$STORE" >/dev/null

fail() {
  echo "FAIL: $1" >&2
  exit 1
}

# The customer names of a report as zeb-print shows it, one a line.
customer_names() {
  "$BIN/zeb-print" "$1" | awk 'substr($0, 40, 2) == " (" { n = substr($0, 12, 28); sub(/ +$/, "", n); print n }'
}

# From "Select Option": everyone, with detail Y or N, in sort option SORT, and the
# paper ready: the report starts.
print_everyone() {  # DETAIL SORT
  e2e_keys 1
  e2e_wait "Print Customer Detail? (Y,N)"
  e2e_keys "$1"
  e2e_wait "Select Sort Option"
  e2e_keys "$2"
  e2e_wait "Ready Printer With Paper...Press <->"
  e2e_keys -- -
}

# A report is whole: its totals count every customer block it printed.
check_whole() {
  local text count
  text=$("$BIN/zeb-print" "$1")
  grep -qF "*  *  *  *  *" <<<"$text" || fail "$1 has no end"
  count=$(grep -o "TOTAL CUSTOMERS *[0-9]*" <<<"$text" | grep -o "[0-9]*$")
  [ "$count" = "$(customer_names "$1" | wc -l)" ] || fail "$1 counts $count customers"
  [ "$count" -gt 50 ] || fail "$1 has only $count customers"
}

e2e_start "$STORE" "$BIN/E\$ACS1"
e2e_wait "Select Option"
e2e_expect_at 1 2 "Account Summary"
e2e_expect_at 7 2 "1  Print Everyone"
print_everyone Y 2
# The station says where the report is.
e2e_wait "The report is in print/E_ACS1-"
e2e_keys Escape
e2e_wait "Select Option"
reports=("$STORE"/print/*.prn)
[ ${#reports[@]} -eq 1 ] && [ -s "${reports[0]}" ] || fail "one report under print/: ${reports[*]}"
REPORT=${reports[0]}
"$BIN/zeb-print" "$REPORT" >"$E2E_TMP/report.txt"
grep -qF -- "--- page 2 ---" "$E2E_TMP/report.txt" || fail "the report has one page"
grep -qE "^BCYC: PRINT ALL +ACCOUNTS RECEIVABLE SUMMARY +PAGE: 1$" "$E2E_TMP/report.txt" ||
  fail "second header line"
grep -qF "Credit Limit:" "$E2E_TMP/report.txt" || fail "no detail lines"
customer_names "$REPORT" >"$E2E_TMP/names"
LC_ALL=C sort -c "$E2E_TMP/names" || fail "not in name order"
check_whole "$REPORT"
[ ! -e "$STORE/TSAC1.1" ] || fail "the sort output was left"
e2e_pass "everyone by name with detail, read back with zeb-print"

e2e_keys Escape
e2e_wait "Program E\$P42 Is Not Installed On This System"
e2e_keys Escape
e2e_wait "Press <Enter> to Continue"
e2e_expect_at 4 20 "Dry Cleaning Store Manager"
e2e_pass "leaving lands in the menu"

# Two stations: the same store, one tmux server, a window each.
rm -f "$STORE"/print/*.prn
e2e_start "$STORE" env ZEB_STATION=3 "$BIN/E\$ACS1"
tmux -L "$E2E_SOCKET" new-window -d -c "$STORE" \
  "env ZEB_STATION=12 $(printf '%q' "$BIN/E\$ACS1"); echo \"[exit \$?]\"; sleep 600"
station_wait() {
  local window=$1 text=$2 i
  for ((i = 0; i < 200; i++)); do
    tmux -L "$E2E_SOCKET" capture-pane -p -t "$window" | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  tmux -L "$E2E_SOCKET" capture-pane -p -t "$window" >&2
  fail "\"$text\" did not appear at window $window"
}
for window in 0:0 0:1; do
  station_wait $window "Select Option"
  tmux -L "$E2E_SOCKET" send-keys -t $window 1 N 3
  station_wait $window "Ready Printer With Paper...Press <->"
done
tmux -L "$E2E_SOCKET" send-keys -t 0:0 -- -
tmux -L "$E2E_SOCKET" send-keys -t 0:1 -- -
for window in 0:0 0:1; do
  station_wait $window "The report is in print/E_ACS1-"
  tmux -L "$E2E_SOCKET" send-keys -t $window Escape
done
station_wait 0:0 "Select Option"
station_wait 0:0 "Stn: 3"
station_wait 0:1 "Select Option"
station_wait 0:1 "Stn:12"
reports=("$STORE"/print/*.prn)
[ ${#reports[@]} -eq 2 ] || fail "two reports under print/: ${reports[*]}"
for report in "${reports[@]}"; do check_whole "$report"; done
cmp -s <(customer_names "${reports[0]}") <(customer_names "${reports[1]}") ||
  fail "the two stations printed different customers"
[ ! -e "$STORE/TSAC1.3" ] && [ ! -e "$STORE/TSAC1.12" ] || fail "a sort output was left"
e2e_pass "stations 3 and 12 print at once"

# A printer command that talks and takes its time: it starts only once the report is
# whole, gets all of it on its standard input, and its output stays off the screen.
# (Esc, Y stopping a report is tested headless: a report is made faster than keys
# reach a terminal.)
BIG="$E2E_TMP/big"
"$BIN/zeb-setup" --demo --customers 3000 --stations 20 "$BIG" >/dev/null
PRINTER="$E2E_TMP/printer"
cat >"$PRINTER" <<SCRIPT
#!/bin/sh
echo "request id is counter1-7"
echo "lp: warning: slow queue" >&2
sleep 2
exec cat >"$E2E_TMP/paper"
SCRIPT
chmod +x "$PRINTER"
e2e_start "$BIG" env ZEB_PRINTER="|$PRINTER" "$BIN/E\$ACS1"
e2e_wait "Select Option"
print_everyone N 2
e2e_wait "Select Option" 30
check_whole "$E2E_TMP/paper"
if e2e_screen | grep -qF "request id"; then fail "the printer command wrote on the screen"; fi
e2e_pass "a talking, slow printer command gets the whole report"

cat >"$PRINTER" <<SCRIPT
#!/bin/sh
echo "request id is counter1-8"
echo "lp: Error - printer counter1 is not accepting jobs" >&2
exit 1
SCRIPT
print_everyone N 2
e2e_wait "* Account Summary Not Printed *"
e2e_wait "lp: Error - printer counter1 is not accepting jobs"
if e2e_screen | grep -qF "request id"; then fail "the printer command wrote on the screen"; fi
e2e_pass "a printer command that fails says why in its own words"

# Two stations, one printer device (a FIFO that a slow reader empties): one report
# holds it, the other station says that it waits, and the paper holds the two
# reports one after the other, never mixed.
LPT="$E2E_TMP/lpt1"
mkfifo "$LPT"
python3 -c '
import sys, time
with open(sys.argv[1], "rb") as device, open(sys.argv[2], "wb") as paper:
    while True:
        piece = device.read1(65536)
        if not piece:
            break
        paper.write(piece)
        time.sleep(0.3)
' "$LPT" "$E2E_TMP/lpt1.paper" </dev/null >/dev/null 2>&1 &
reader=$!
trap 'kill "$reader" 2>/dev/null || true; e2e_cleanup' EXIT
e2e_start "$BIG" env ZEB_STATION=3 ZEB_PRINTER="$LPT" "$BIN/E\$ACS1"
first=$E2E_RUN
e2e_start_beside "$BIG" env ZEB_STATION=12 ZEB_PRINTER="$LPT" "$BIN/E\$ACS1"
second=$E2E_RUN
for run in $first $second; do
  e2e_use $run
  e2e_wait "Select Option"
  e2e_keys 1 N 2
  e2e_wait "Ready Printer With Paper...Press <->"
done
e2e_use $first
e2e_keys -- -
e2e_use $second
e2e_keys -- -
waited=
for ((i = 0; i < 200; i++)); do
  [ -z "$waited" ] || break
  for run in $first $second; do
    e2e_use $run
    if e2e_screen | grep -qF "Printer In Use By Another Station...Stand By"; then waited=$run; fi
  done
  sleep 0.05
done
[ -n "$waited" ] || fail "neither station said that it waits for the printer"
for run in $first $second; do
  e2e_use $run
  e2e_wait "Select Option" 30
done
wait "$reader"
names=$(customer_names "$E2E_TMP/lpt1.paper")
half=$(($(wc -l <<<"$names") / 2))
[ "$half" -gt 50 ] || fail "the paper holds $half customers a report"
cmp -s <(head -n "$half" <<<"$names") <(tail -n "$half" <<<"$names") ||
  fail "the two reports are mixed on the paper"
[ "$(grep -c 'TOTAL CUSTOMERS' < <("$BIN/zeb-print" "$E2E_TMP/lpt1.paper"))" -eq 2 ] ||
  fail "the paper does not hold two whole reports"
e2e_pass "two stations on one printer device: the second waits, the reports do not mix"
