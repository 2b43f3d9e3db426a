#!/usr/bin/env bash
# The menu in a real terminal on the demo store: sign on, File, Retail Control with
# the manager password, into E$CTL2 and back to the same list and item without the
# sign-on screen; a program that is not installed, one put in the store (never
# run), one that does not start; Exit and the farewell line; "Please Stand By..."
# while a slow program starts. The programs run from a program directory of the
# test's own, which it gives the broken and the slow program.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
PROGRAMS="$E2E_TMP/programs"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
mkdir -p "$PROGRAMS"
cp "$BIN/E\$ZEB" "$BIN/E\$CTL2" "$PROGRAMS/"

e2e_start "$STORE" "$PROGRAMS/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_expect_at 4 20 "Dry Cleaning Store Manager"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_expect_at 16 17 "Dry Cleaning Store Manager, Version 6.00c"
e2e_highlighted "1  Daily Transactions"
e2e_pass "signed on"

e2e_keys Right
e2e_wait "3  Retail Control"
e2e_keys Down Down Enter
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Select Station"
e2e_keys Escape
e2e_wait "6  Department Sales"
e2e_highlighted "3  Retail Control"
if e2e_screen | grep -qF "Press <Enter> to Continue"; then
  echo "FAIL: the sign-on screen came back" >&2
  exit 1
fi
cmp -s <(head -c 8 "$STORE/TCall.1") <(printf ' 2  3 \r\n') || { echo "FAIL: chain request" >&2; exit 1; }
e2e_pass "round trip through E\$CTL2 back to File, Retail Control"

e2e_keys Up Up Enter
e2e_wait "Program E\$P21 Is Not Installed"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_highlighted "1  Customers"
e2e_pass "a program that is not installed"

# A program put in the store, by whoever may write it: not installed, never run.
printf '#!/bin/sh\ntouch "%s/planted-ran"\n' "$STORE" > "$STORE/E\$P21.EXE"
chmod 775 "$STORE/E\$P21.EXE"
e2e_keys Enter
e2e_wait "Program E\$P21 Is Not Installed"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
sleep 0.3
[ ! -e "$STORE/planted-ran" ] || { echo "FAIL: the program put in the store ran" >&2; exit 1; }
e2e_pass "a program put in the store is not installed"

# A program file that is there but not a program for this machine: named with the
# reason, and the menu has the terminal back (the arrow keys still move the bar).
printf 'MZ not for Linux' > "$PROGRAMS/E\$P22"
chmod 755 "$PROGRAMS/E\$P22"
e2e_keys Down Enter
e2e_wait "Manager Password:"
e2e_keys manager Enter
e2e_wait "Program E\$P22 Cannot Be Started: Exec format error"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
e2e_highlighted "2  Price List"
e2e_keys Down
sleep 0.3
e2e_highlighted "3  Retail Control"
e2e_pass "a program file that does not start"

e2e_keys Left Left
e2e_wait "1  Daily Transactions"
e2e_keys Left Right Right Right Right Right Right
e2e_keys Enter
e2e_wait "[exit 0]"
e2e_expect_at 5 5 " DON'T FORGET... ALWAYS BACK UP YOUR SYSTEM. "
[ ! -e "$STORE/TCall.1" ] || { echo "FAIL: Exit left the chain request"; exit 1; }
e2e_pass "exit with the farewell line"

e2e_start "$STORE" "$PROGRAMS/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_pass "the next start shows the sign-on screen"

# A program that is slow to start: the station shows it is working on it.
printf '#!/bin/sh\nsleep 3\n' > "$PROGRAMS/E\$P11"
chmod 755 "$PROGRAMS/E\$P11"
e2e_keys Enter
e2e_wait "Select Option or Move bar"
e2e_keys 1
e2e_wait "Please Stand By..."
e2e_pass "Please Stand By... while the next program starts"
