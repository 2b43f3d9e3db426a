# Steps of the department sales scenarios in which two stations edit the cash sales
# of one department at once (dept_sales_stations.sh on one machine,
# multimachine/programs.sh on two). Source it after tmux.bash.

# From the sales menu to the cash sales form of department 4, Alterations.
open_alterations() {
  e2e_wait "Select Sales To Edit"
  e2e_keys 1
  e2e_wait "Select Totals To Edit"
  e2e_keys 1
  e2e_wait "Select Department"
  e2e_keys 4
  e2e_wait "Edit Category Totals, then press <Tab>"
  e2e_expect_at 8 8 "Alterations"
}

# expect_both_edits BEFORE EXPECTED: EXPECTED becomes the cash totals file BEFORE with
# the two edits the scenarios make: 1111.25 and 2222.75 as value 1 of records 31 and
# 32 (department 4, categories 1 and 2).
expect_both_edits() {
  cp "$1" "$2"
  printf '\x44\x11\x11\x25\x00\x00\x00\x00' |
    dd of="$2" bs=1 seek=$((30 * 128)) conv=notrunc status=none
  printf '\x44\x22\x22\x75\x00\x00\x00\x00' |
    dd of="$2" bs=1 seek=$((31 * 128)) conv=notrunc status=none
}

# From "Select Department": department 4's form shows both edits; left unsaved.
see_both_edits() {
  e2e_keys 4
  e2e_wait "Edit Category Totals, then press <Tab>"
  e2e_expect_at 10 29 "     1111.25"
  e2e_expect_at 11 29 "     2222.75"
  e2e_keys Escape
  e2e_wait "Save Changes? (Y,N)"
  e2e_keys n
  e2e_wait "Select Department"
}
