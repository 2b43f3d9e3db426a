#!/usr/bin/env bash
# Keys as real terminals send them, on a terminal described as xterm-256color: the
# menu and E$DPT1 get Home, End, Ins, Del, F1-F10, Shift-Tab and unknown sequences
# in the forms of xterm, VT220, rxvt, the Linux console and PuTTY. Where the screens
# give those keys no action nothing starts, nothing is asked and the screen stays
# as it was; the arrows and PgDn in each form act as the arrows and PgDn.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

# send SEQUENCE...: each sequence's bytes exactly, as one key of the terminal.
send() {
  local sequence
  for sequence in "$@"; do
    # shellcheck disable=SC2046
    tmux -L "$E2E_SOCKET" send-keys -H $(printf '%s' "$sequence" | od -An -tx1)
  done
}

# The screen and the cursor, with the time of day left out (a minute may turn).
state() {
  e2e_screen | sed -E 's/[0-9]{1,2}:[0-9]{2} [AP]M/TIME/'
  tmux -L "$E2E_SOCKET" display -p '#{cursor_x},#{cursor_y}'
}

# Keys that neither the menu nor the sales editor gives an action to.
IGNORED=(
  $'\e[1~' $'\e[4~' $'\e[H' $'\e[F' $'\eOH' $'\eOF' $'\e[7~' $'\e[8~'  # Home, End
  $'\e[2~' $'\e[3~'                                                    # Ins, Del
  $'\eOP' $'\eOQ' $'\eOR' $'\eOS' $'\e[15~' $'\e[17~' $'\e[21~'        # F1-F10, xterm
  $'\e[11~' $'\e[12~' $'\e[13~' $'\e[14~'                              # rxvt, PuTTY
  $'\e[[A' $'\e[[B' $'\e[[E'                                           # Linux console
  $'\eOT' $'\eOY'                                                      # PuTTY VT100+
  $'\e[Z'                                                              # Shift-Tab
  $'\e[1;5H' $'\e[1;2F' $'\e[3;5~' $'\e[1;2P' $'\e[7^'                 # with modifiers
  $'\e[23~' $'\e[99~' $'\eOz' $'\e[?1;2c' $'\e[I'                      # unknown
)

# ignored WHERE: every key of IGNORED leaves the screen exactly as it was.
ignored() {
  local before
  before=$(state)
  send "${IGNORED[@]}"
  sleep 0.5
  if [ "$(state)" != "$before" ]; then
    echo "FAIL: a key without an action changed the screen of $1; it was:" >&2
    echo "$before" >&2
    echo "and became:" >&2
    state >&2
    exit 1
  fi
  e2e_pass "keys without an action do nothing: $1"
}

e2e_start "$STORE" "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_highlighted "1  Daily Transactions"
ignored "the menu's Daily list"
e2e_keys Right
e2e_wait "6  Department Sales"
e2e_highlighted "1  Customers"
ignored "the menu's File list"

# Down in five forms, then Up in three: from Customers to Department Sales and
# back to Retail Control.
send $'\e[B' $'\eOB' $'\e[1;5B' $'\e[b' $'\eO5B'
sleep 0.3
e2e_highlighted "6  Department Sales"
send $'\e[A' $'\eOA' $'\e[1;2A'
sleep 0.3
e2e_highlighted "3  Retail Control"
e2e_pass "the arrows in every form move the bar"

send $'\e[B' $'\e[B' $'\e[B'
sleep 0.3
e2e_highlighted "6  Department Sales"
send $'\e[6~'
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Select Sales To Edit"
e2e_pass "PgDn chooses in the pull-down"

ignored "the sales menu of E\$DPT1"
e2e_keys 2
e2e_wait "Select Totals To Edit"
e2e_keys 1
e2e_wait "Select Department"
e2e_keys 3
e2e_wait "Edit Category Totals, then press <Tab>"
ignored "the category form of E\$DPT1"
if e2e_screen | grep -qF "Save Changes"; then
  echo "FAIL: a key without an action asked to save" >&2
  exit 1
fi

# The highlighted cell moves down and back up.
colours() { tmux -L "$E2E_SOCKET" capture-pane -p -e | sed -n 2,21p; }
before=$(colours)
send $'\e[B'
sleep 0.3
[ "$(colours)" != "$before" ] || { echo "FAIL: Down did nothing in the form" >&2; exit 1; }
send $'\eOA'
sleep 0.3
[ "$(colours)" = "$before" ] || { echo "FAIL: Up did not go back in the form" >&2; exit 1; }
send $'\e[6~'
e2e_wait "Select Department"
e2e_pass "the arrows move in the form and PgDn ends it"

# A lone Esc is Esc at once.
send $'\e'
e2e_wait "Select Sales To Edit" 1
send $'\e'
e2e_wait "Select Option or Move bar"
e2e_highlighted "6  Department Sales"
e2e_pass "a lone Esc leaves E\$DPT1 and its sales menu"
