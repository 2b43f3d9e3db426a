#!/usr/bin/env bash
# The grid engine and the field editor on a real terminal: arrow keys, PgDn and
# Enter in a paging pick list, digits and a point in an amount field, Esc in the
# list, each decoded by the terminal backend and read back from the screen.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1

# wait_highlighted TEXT: polls until TEXT stands on the screen in reverse.
wait_highlighted() {
  local i
  for ((i = 0; i < 200; i++)); do
    if tmux -L "$E2E_SOCKET" capture-pane -p -e | grep -qF -- $'\e[47m'"$1"; then return 0; fi
    sleep 0.05
  done
  e2e_highlighted "$1"
}

e2e_start "$E2E_TMP" "$BIN/e2e_toolkit_driver"
e2e_wait "Select Item"
e2e_expect_at 6 2 "Item  1   "
e2e_expect_at 15 2 "Item 10   "
wait_highlighted "Item  1   "
e2e_pass "list drawn with the first row current"

e2e_keys Down Down
wait_highlighted "Item  3   "
e2e_keys PageDown
wait_highlighted "Item 13   "
e2e_expect_at 6 2 "Item 11   "
e2e_expect_at 15 2 "Item 20   "
e2e_pass "Down twice, then PgDn pages to rows 11 to 20 on row 13"

e2e_keys Enter
e2e_wait "Picked row 13 with CR"
e2e_wait " Enter Amount "
e2e_keys 1 2 . 5 Enter
e2e_wait "Entered [12.5]"
e2e_expect_at 18 21 "    12.50"
e2e_pass "amount typed and shown again by its layout"

e2e_wait "Select Item"
e2e_keys Up
wait_highlighted "Item 12   "
e2e_keys Escape
e2e_wait "[exit 0]"
e2e_wait "Picked row 0 with ESC"
e2e_pass "Esc leaves the list with row 0"
