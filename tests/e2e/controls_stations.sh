#!/usr/bin/env bash
# Two stations on one store, each a real E$CTL2 process in a terminal of its own
# with its own ZEB_STATION: the second is refused the A/R and retail control files
# while the first edits them, and neither file changes for it; A/R control at one
# station and retail control at the other both work; the transaction review waits
# for the other station's listing without using the processor, and goes on by
# itself when the other leaves its listing or is killed.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

# The window a station runs in; the e2e_ helpers act on the station named first:
# at 2 e2e_wait "...".
declare -A STATION_RUN=()
at() {
  local n=$1
  shift
  e2e_use "${STATION_RUN[$n]}"
  "$@"
}

# station_start N COLUMN ITEM: E$CTL2 as station N for that menu item, in a window
# of its own in place of the one the station had. Its process id (the same after it
# starts the menu in its place) goes to $E2E_TMP/station-N.pid.
station_start() {
  local n=$1
  if [ -n "${STATION_RUN[$n]:-}" ]; then tmux -L "$E2E_BASE-${STATION_RUN[$n]}" kill-server; fi
  printf ' %d  %d \r\n' "$2" "$3" >"$STORE/TCall.$n"
  e2e_start_beside "$STORE" sh -c 'echo $$ >"$0"; exec "$@"' "$E2E_TMP/station-$n.pid" \
    env ZEB_STATION="$n" "$BIN/E\$CTL2"
  STATION_RUN[$n]=$E2E_RUN
}
station_pid() { cat "$E2E_TMP/station-$1.pid"; }

# Processor time of a process so far, in clock ticks (user + system, /proc).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_ms N TEXT: waits until TEXT is on station N's screen, polling every 10 ms,
# and prints how long it took in milliseconds (at most 5 seconds).
wait_ms() {
  local n=$1 text=$2 start i
  start=$(now_ms)
  for ((i = 0; i < 500; i++)); do
    if at "$n" e2e_screen | grep -qF -- "$text"; then
      echo $(($(now_ms) - start))
      return 0
    fi
    sleep 0.01
  done
  echo "FAIL: \"$text\" did not appear at station $n; the screen was:" >&2
  at "$n" e2e_screen >&2
  return 1
}

unchanged() {
  cmp -s "$E2E_TMP/$1" "$STORE/$1" || { echo "FAIL: $1 changed" >&2; exit 1; }
}
cp "$STORE/ZbArct.Ctl" "$STORE/ZbRetl.Ctl" "$E2E_TMP/"

# --- Settings files: refused at once to the second station ------------------------
station_start 1 4 3
at 1 e2e_wait "Edit Any Settings, then press <Esc>"
station_start 2 4 3
at 2 e2e_wait "* A/R Control File Locked * ...Press <Esc>"
unchanged ZbArct.Ctl
at 2 e2e_keys Escape
at 2 e2e_wait "Select Option or Move bar"
unchanged ZbArct.Ctl
e2e_pass "the A/R control file refused to the second station, unchanged"

# Retail controls at station 2 while station 1 still edits the A/R control file.
station_start 2 2 3
at 2 e2e_wait "Select Station"
at 2 e2e_keys B
at 2 e2e_wait "Select Option"
at 2 e2e_keys 1
at 2 e2e_wait "Use Printer? (Y,N)"
at 2 e2e_keys N Escape
at 2 e2e_wait "Select Option"
# Station 2's printer: line 12 of its block, line 62 of the file.
[ "$(sed -n 62p "$STORE/ZbRetl.Ctl")" = $'-1\r' ] || { echo "FAIL: retail not saved" >&2; exit 1; }
at 1 e2e_keys Down Down Down Down Down Down Down 3 Escape
at 1 e2e_wait "Select Option or Move bar"
[ "$(sed -n 7p "$STORE/ZbArct.Ctl")" = $'3\r' ] || { echo "FAIL: A/R not saved" >&2; exit 1; }
at 2 e2e_keys Escape
at 2 e2e_wait "Select Station"
at 2 e2e_keys Escape
at 2 e2e_wait "Select Option or Move bar"
e2e_pass "A/R control at one station and retail control at the other"

cp "$STORE/ZbRetl.Ctl" "$E2E_TMP/"
station_start 1 2 3
at 1 e2e_wait "Select Station"
station_start 2 2 3
at 2 e2e_wait "* Retail Control File Locked * ...Press <Esc>"
unchanged ZbRetl.Ctl
at 2 e2e_keys Escape
at 2 e2e_wait "Select Option or Move bar"
unchanged ZbRetl.Ctl
at 1 e2e_keys Escape
at 1 e2e_wait "Select Option or Move bar"
unchanged ZbRetl.Ctl
e2e_pass "the retail control file refused to the second station, unchanged"

# --- The transaction review waits for the other station's listing -----------------
# waits_quietly N: station N shows the lock notice and, over two seconds, uses
# (almost) no processor time: a station that retried at once would use all of it.
waits_quietly() {
  local pid before after
  at "$1" e2e_wait " Transactions Locked By Another Station...Stand By"
  pid=$(station_pid "$1")
  before=$(cpu_ticks "$pid")
  sleep 2
  after=$(cpu_ticks "$pid")
  echo "station $1 used $((after - before)) clock ticks of processor time in 2 s of waiting"
  [ $((after - before)) -le 10 ] || { echo "FAIL: the waiting station spins" >&2; exit 1; }
}

station_start 1 1 2
at 1 e2e_wait "Select Transaction Type"
at 1 e2e_keys 1
at 1 e2e_wait "Press <+> For More...."
station_start 2 1 2
at 2 e2e_wait "Select Transaction Type"
at 2 e2e_keys 2
waits_quietly 2
e2e_pass "the second station waits, without using the processor"

at 1 e2e_keys Escape
took=$(wait_ms 2 "No More Completes...Press <Enter>")
echo "station 2 went on ${took} ms after station 1 left its listing"
[ "$took" -le 500 ] || { echo "FAIL: station 2 went on only after $took ms" >&2; exit 1; }
at 1 e2e_wait "Select Transaction Type"
e2e_pass "it goes on by itself when the first leaves its listing"

# Station 2's last page has given the lock back; a listing of drop-ins takes it
# again, and station 1 waits for it until station 2 is killed.
at 2 e2e_keys Enter
at 2 e2e_wait "Select Transaction Type"
at 2 e2e_keys 1
at 2 e2e_wait "Press <+> For More...."
at 1 e2e_keys 1
waits_quietly 1
kill -KILL "$(station_pid 2)"
took=$(wait_ms 1 "Press <+> For More....")
echo "station 1 went on ${took} ms after station 2 was killed"
[ "$took" -le 500 ] || { echo "FAIL: station 1 went on only after $took ms" >&2; exit 1; }
at 1 e2e_expect_at 3 30 "      DROP INS      "
e2e_pass "it goes on by itself when the holder is killed"
