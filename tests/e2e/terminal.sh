#!/usr/bin/env bash
# The terminal is the user's again however a program ends: after a signal the
# terminal modes are as before; a terminal smaller than 80 x 25 gets a message
# instead of a broken screen.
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
