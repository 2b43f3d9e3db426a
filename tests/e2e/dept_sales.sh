#!/usr/bin/env bash
# The department sales editor in a real terminal through the menu: File,
# Department Sales with the manager password, the accrual sales of Wash & Fold, one
# value changed, Tab saves it, Esc to the sales menu and Esc again back to the menu
# on the same item. The accrual
# totals file then holds that value and nothing else of the store differs.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

e2e_start "$STORE" "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_keys Right
e2e_wait "6  Department Sales"
e2e_keys 6
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Select Sales To Edit"
e2e_expect_at 1 2 "Department Sales"
e2e_expect_at 3 2 "Department Sales"
e2e_expect_at 5 2 "1  Cash Basis Sales"
e2e_expect_at 7 2 "2  Accrual Basis Sales"
e2e_expect_at 22 38 "<Esc>"
e2e_pass "the sales menu"
cp -a "$STORE" "$E2E_TMP/before"

e2e_keys 2
e2e_wait "Select Totals To Edit"
e2e_expect_at 1 35 "ACCRUAL SALES"
e2e_expect_at 3 40 "Accrual Sales"
e2e_expect_at 9 40 "3  Ticket Counts"
e2e_keys 1
e2e_wait "Select Department"
e2e_expect_at 1 35 "ACCRUAL SALES"
e2e_expect_at 3 2 "Edit Departments"
e2e_expect_at 7 2 "3  Wash & Fold"
e2e_expect_at 14 2 "0  Shoe Repair"
e2e_keys 3
e2e_wait "Edit Category Totals, then press <Tab>"
e2e_expect_at 8 8 "Wash & Fold"
e2e_expect_at 8 29 "THIS WEEK"
e2e_expect_at 10 19 "Per Pound"
e2e_expect_at 19 16 "Mattress Pad"
e2e_pass "the category form of Wash & Fold"

e2e_keys 4321.5 Enter
e2e_wait "4321.50"
e2e_expect_at 10 29 "     4321.50"
e2e_keys Tab
e2e_wait "Select Department"
e2e_keys Escape
e2e_wait "Select Sales To Edit"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_highlighted "6  Department Sales"
e2e_pass "Tab saved, Esc back to the menu on Department Sales"

# Record 21 (department 3, category 1), value 1: 4321.5 as its 8 stored bytes.
cp "$E2E_TMP/before/ZbAcct.Dat" "$E2E_TMP/expected"
printf '\x44\x43\x21\x50\x00\x00\x00\x00' |
  dd of="$E2E_TMP/expected" bs=1 seek=$((20 * 128)) conv=notrunc status=none
cmp "$E2E_TMP/expected" "$STORE/ZbAcct.Dat" || { echo "FAIL: the accrual totals" >&2; exit 1; }
# The save's journal stays beside the totals file, spent.
[ "$(head -c 8 "$STORE/ZbAcct.Dat.SAV")" = ZEBSAVE0 ] || { echo "FAIL: the journal" >&2; exit 1; }
diff -r -x ZbAcct.Dat -x ZbAcct.Dat.SAV -x .locks "$E2E_TMP/before" "$STORE" ||
  { echo "FAIL: other files changed" >&2; exit 1; }
e2e_pass "the accrual totals hold the change and nothing else differs"
