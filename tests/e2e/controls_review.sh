#!/usr/bin/env bash
# The review of today's transactions through the menu in a real terminal: Daily,
# Review Transactions with the manager password, Drop-Ins, the next page with "+",
# the running totals line, Esc back to the types and to the menu.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

e2e_clock_at "2025-10-17 09:30:00"
e2e_start "$STORE" "${E2E_AT[@]}" "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_keys Down Enter
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Select Transaction Type"
e2e_expect_at 1 2 "Review Transactions"
e2e_expect_at 4 29 "Today's Transactions "
e2e_expect_at 18 29 "7   Charges          "
e2e_pass "the types of today's transactions"

e2e_keys 1
e2e_wait "Press <+> For More...."
e2e_expect_at 3 30 "      DROP INS      "
e2e_expect_at 4 7 " Name        Department     Ticket  Loctn  Oper   Pcs      Total "
e2e_expect_at 5 7 " Garcia      Dry Cleaning     3951     IN  MARY     2      14.79 "
e2e_expect_at 10 7 "                            Department Totals      19     168.55 "
e2e_expect_at 20 7 "                           Transaction Totals      50     276.02 "
e2e_pass "first page of the drop-ins"

e2e_keys +
e2e_wait "Transaction Totals      79    1160.09"
e2e_expect_at 5 7 " Baker       Shirt Laundry    3987     IN  KEVI     2       6.17 "
e2e_expect_at 7 7 "                            Department Totals       4      12.93 "
e2e_expect_at 25 1 "Press <+> For More...."
e2e_pass "second page: department totals start again, the listing's go on"

e2e_keys Escape
e2e_wait "Select Transaction Type"
e2e_highlighted "1   Drop-Ins         "
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_highlighted "2  Review Transactions"
e2e_pass "back on the menu at Review Transactions"
