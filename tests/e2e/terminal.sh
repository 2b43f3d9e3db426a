#!/usr/bin/env bash
# The terminal is the user's again however a program ends: after a signal the
# terminal modes are as before; a terminal smaller than 80 x 25 gets a message
# instead of a broken screen, and keys typed meanwhile do nothing; a keyboard that
# has ended or is closed, a terminal that cannot place the cursor and an unknown
# screen setting end the program with a message instead of spinning or garbling.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

# The menu runs in the foreground of the terminal; the shell that becomes it by
# exec writes its process id first, so the signal goes to exactly that process.
cat > "$E2E_TMP/modes.sh" <<SCRIPT
before=\$(stty -g)
bash -c 'echo \$\$ > "$E2E_TMP/menu.pid"; exec "\$0"' "$BIN/E\\\$ZEB"
after=\$(stty -g)
[ "\$before" = "\$after" ] && echo "MODES RESTORED" || echo "MODES CHANGED"
SCRIPT
e2e_start "$STORE" bash "$E2E_TMP/modes.sh"
e2e_wait "Press <Enter> to Continue"
kill -TERM "$(cat "$E2E_TMP/menu.pid")"
e2e_wait "MODES RESTORED"
e2e_pass "terminal restored after a signal"

e2e_start "$STORE" "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
tmux -L "$E2E_SOCKET" resize-window -x 60 -y 20
e2e_wait "of at least 80 columns and 25 rows."
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
e2e_wait "Press <Enter> to Continue"
e2e_pass "small terminal told, full screen back when enlarged"

# Keys typed while the message is up are dropped, not kept for later.
tmux -L "$E2E_SOCKET" resize-window -x 60 -y 20
e2e_wait "of at least 80 columns and 25 rows."
e2e_keys Enter 1 Enter
sleep 0.3
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
e2e_wait "Press <Enter> to Continue"
sleep 0.3
if ! e2e_screen | grep -qF "Press <Enter> to Continue"; then
  echo "FAIL: a key typed on the too-small terminal was acted on; the screen was:" >&2
  e2e_screen >&2
  exit 1
fi
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_pass "keys typed on a too-small terminal do nothing"

# Suspended from outside and resumed from the shell's job control: while stopped
# the shell has its terminal back; after fg the cursor keys are in the program's
# mode again, the whole screen is back and Down moves the bar.
printf 'echo $$ > %q/menu.pid\nexec %q\n' "$E2E_TMP" "$BIN/E\$ZEB" > "$E2E_TMP/menu.sh"
e2e_start "$STORE" bash --norc --noprofile -i
e2e_wait "bash-"
e2e_keys "bash $E2E_TMP/menu.sh" Enter
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_keys Right
e2e_wait "6  Department Sales"
cursor_mode() { tmux -L "$E2E_SOCKET" display -p '#{keypad_cursor_flag}'; }
[ "$(cursor_mode)" = 1 ] || { echo "FAIL: the program did not set the cursor keys' mode" >&2; exit 1; }
kill -TSTP "$(cat "$E2E_TMP/menu.pid")"
e2e_wait "Stopped"
[ "$(cursor_mode)" = 0 ] || { echo "FAIL: the stopped program left its cursor mode" >&2; exit 1; }
e2e_keys "echo shell-is-back" Enter
e2e_wait "shell-is-back"
e2e_keys fg Enter
e2e_wait "Select Option or Move bar"
e2e_wait "Dry Cleaning Store Manager, Version 6.00c"
e2e_highlighted "1  Customers"
[ "$(cursor_mode)" = 1 ] || { echo "FAIL: the cursor keys' mode is off after fg" >&2; exit 1; }
e2e_keys Down
sleep 0.3
e2e_highlighted "2  Price List"
e2e_pass "suspended and resumed: the program's terminal modes and screen are back"

# Refusals: each ends at once with status 1 and says why.
refused() {
  local what=$1 text=$2
  shift 2
  e2e_start "$STORE" "$@"
  e2e_wait "[exit 1]"
  e2e_wait "$text"
  e2e_pass "$what"
}
refused "standard input at its end" "Standard input has ended" \
  bash -c 'exec "$0" </dev/null' "$BIN/E\$ZEB"
refused "standard input closed" "Standard input is closed" \
  bash -c 'exec "$0" <&-' "$BIN/E\$ZEB"
refused "a terminal that cannot place the cursor" "(TERM=dumb), which cannot place the cursor" \
  env TERM=dumb "$BIN/E\$ZEB"
refused "an unknown screen setting" "Setting ZEB_SCREEN=foo is not known" \
  env ZEB_SCREEN=foo "$BIN/E\$ZEB"
