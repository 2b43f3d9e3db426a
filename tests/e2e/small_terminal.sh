#!/usr/bin/env bash
# A terminal of 80 x 24, as most windows and SSH clients open: the program asks the
# terminal to grow to 80 x 25, and while it is smaller says which key leaves, and
# that key (Ctrl-C) does; Enter and the other keys still do nothing.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

e2e_start "$STORE" "$BIN/E\$ZEB"
tmux -L "$E2E_SOCKET" resize-window -x 80 -y 24
e2e_wait "or press Ctrl-C to leave."
e2e_wait "Now it has 80 x 24."
e2e_keys Enter Escape x
sleep 0.3
e2e_wait "or press Ctrl-C to leave."
e2e_keys C-c
e2e_wait "[exit 1]"
e2e_wait "E\$ZEB: Left with Ctrl-C: the terminal was smaller than 80 x 25"
e2e_pass "Ctrl-C leaves a terminal that stays too small; other keys do nothing"

# What the program sends a terminal of 80 x 24: the request to grow to 80 x 25.
cd "$STORE"
python3 - "$BIN/E\$ZEB" <<'PYTHON'
import os, pty, select, struct, sys, termios, fcntl, time
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    os.execv(sys.argv[1], [sys.argv[1]])
seen = b""
deadline = time.monotonic() + 10
while b"\x1b[8;25;80t" not in seen and time.monotonic() < deadline:
    if select.select([fd], [], [], 0.2)[0]:
        try:
            seen += os.read(fd, 4096)
        except OSError:
            break
os.write(fd, b"\x03")
_, status = os.waitpid(pid, 0)
if b"\x1b[8;25;80t" not in seen:
    sys.exit("FAIL: no request to grow to 80 x 25 was sent")
if os.waitstatus_to_exitcode(status) != 1:
    sys.exit("FAIL: Ctrl-C ended the program with %d" % os.waitstatus_to_exitcode(status))
PYTHON
e2e_pass "the terminal is asked to grow to 80 x 25"
