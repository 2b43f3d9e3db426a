# Helpers for end-to-end scenarios in a real terminal: a private tmux server with
# one 80 x 25 window, keys sent to it, the screen read back. Source it from a
# scenario script; the server and the scenario's temporary files go away on exit.
set -euo pipefail

E2E_BASE="zeb-e2e-$$-$RANDOM"
E2E_RUN=0
E2E_SOCKET="$E2E_BASE-0"
E2E_TMP=$(mktemp -d /tmp/zeb-e2e-XXXXXX)
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
# A store of several stations runs only as a station it names; a scenario names
# another where it starts one.
export ZEB_STATION=${ZEB_STATION:-1}
# The fake clock preloads itself ahead of the sanitizer runtime of a sanitizer build.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0}

# e2e_clock_at "YYYY-MM-DD HH:MM:SS": sets E2E_AT to the words that start a command
# with the wall clock starting at that moment and running on, as in
#   e2e_start "$STORE" "${E2E_AT[@]}" "$BIN/E\$ZEB"
# The fake-time library is preloaded directly: the faketime wrapper names a shared
# semaphore after its own process id, and one left by a wrapper killed earlier with
# the same id makes it refuse to start. The monotonic clock stays the machine's.
e2e_clock_at() {
  local lib
  lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
  [ -n "$lib" ] || { echo "FAIL: libfaketime is not installed" >&2; exit 1; }
  E2E_AT=(env "LD_PRELOAD=$lib" "FAKETIME=@$1" FAKETIME_DONT_FAKE_MONOTONIC=1)
}

e2e_cleanup() {
  local i
  for ((i = 0; i <= E2E_RUN; i++)); do tmux -L "$E2E_BASE-$i" kill-server 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# e2e_start DIR COMMAND...: runs COMMAND in DIR in a fresh 80 x 25 window; the
# window stays after the command ends so its last screen can be read.
e2e_start() {
  # Each run gets a server of its own: a server being killed may still hold the old name.
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  e2e_start_beside "$@"
}

# e2e_start_beside DIR COMMAND...: as e2e_start, but the window of the run before
# goes on running (a second station beside the first). E2E_RUN is the number of
# the run just started; e2e_use RUN turns the helpers back to that run's window.
e2e_start_beside() {
  local dir=$1
  shift
  E2E_RUN=$((E2E_RUN + 1))
  E2E_SOCKET="$E2E_BASE-$E2E_RUN"
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" \
    "$(printf '%q ' "$@"); echo \"[exit \$?]\"; sleep 600"
  tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
  tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25 2>/dev/null || true
}

e2e_use() { E2E_SOCKET="$E2E_BASE-$1"; }

e2e_screen() { tmux -L "$E2E_SOCKET" capture-pane -p; }

# e2e_row N: screen row N (1-based).
e2e_row() { e2e_screen | sed -n "${1}p"; }

# e2e_keys KEYS...: as tmux send-keys takes them (Escape, Up, PageDown, Enter, literal text).
e2e_keys() { tmux -L "$E2E_SOCKET" send-keys "$@"; }

# e2e_wait TEXT [SECONDS]: waits until TEXT is on the screen.
e2e_wait() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: \"$text\" did not appear; the screen was:" >&2
  e2e_screen >&2
  return 1
}

# e2e_expect_at ROW COL TEXT: TEXT stands on row ROW from column COL.
e2e_expect_at() {
  local row=$1 col=$2 text=$3 line
  line=$(e2e_row "$row")
  line=$(printf '%-80s' "$line")  # the terminal does not keep trailing blanks
  if [ "${line:$((col - 1)):${#text}}" != "$text" ]; then
    echo "FAIL: expected \"$text\" at row $row, column $col; the row was: \"$line\"" >&2
    e2e_screen >&2
    return 1
  fi
}

e2e_pass() { echo "PASS: $1"; }

# e2e_highlighted TEXT: TEXT stands on the screen in reverse (black on white).
e2e_highlighted() {
  if ! tmux -L "$E2E_SOCKET" capture-pane -p -e | grep -qF -- $'\e[47m'"$1"; then
    echo "FAIL: \"$1\" is not highlighted; the screen was:" >&2
    e2e_screen >&2
    return 1
  fi
}
