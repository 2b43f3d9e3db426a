#!/usr/bin/env bash
# Two stations through the programs themselves, station 1 on machine A and station
# 2 on machine B of tests/multimachine/machines.sh, each in a real terminal: the
# A/R control file held on A is refused on B and stays as it was; two department
# sales edits, one made on each machine, are both kept, and B shows both; after a
# restart of the file server under an open A/R control form on A, B's save of it
# stands and A's is refused, saying why; with its link to the server cut, A says
# it waits for the server and Esc gives up.
#   programs.sh BIN_DIR   (inside machines.sh)
source "$(dirname "$0")/../e2e/lib/tmux.bash"
source "$(dirname "$0")/../e2e/lib/dept_sales.bash"
BIN=$(cd "$1" && pwd)
"$MM_ON" A "$BIN/zeb-setup" --demo store >/dev/null
STORE_A="$MM_A/store"
STORE_B="$MM_B/store"
cp -a "$STORE_A" "$E2E_TMP/before"

# station N PROGRAM: the program as station N (1 on A, 2 on B), in a window of its
# own in place of the one the station had; STATION_RUN[N] is its window.
declare -A STATION_RUN=()
station() {
  local n=$1 machine=A
  [ "$n" -eq 2 ] && machine=B
  if [ -n "${STATION_RUN[$n]:-}" ]; then tmux -L "$E2E_BASE-${STATION_RUN[$n]}" kill-server; fi
  e2e_start_beside "$E2E_TMP" "$MM_ON" "$machine" sh -c 'cd store && exec "$@"' sh \
    env ZEB_STATION="$n" "$BIN/$2"
  STATION_RUN[$n]=$E2E_RUN
}
at() {
  local n=$1
  shift
  e2e_use "${STATION_RUN[$n]}"
  "$@"
}

# --- A/R control held on A, refused on B ------------------------------------------
printf ' 4  3 \r\n' >"$STORE_A/TCall.1"
printf ' 4  3 \r\n' >"$STORE_A/TCall.2"
station 1 'E$CTL2'
at 1 e2e_wait "Edit Any Settings, then press <Esc>"
station 2 'E$CTL2'
at 2 e2e_wait "* A/R Control File Locked * ...Press <Esc>"
cmp -s "$E2E_TMP/before/ZbArct.Ctl" "$STORE_B/ZbArct.Ctl" || { echo "FAIL: ZbArct.Ctl changed" >&2; exit 1; }
at 2 e2e_keys Escape
at 2 e2e_wait "Select Option or Move bar"
at 1 e2e_keys Escape
at 1 e2e_wait "Select Option or Move bar"
cmp -s "$E2E_TMP/before/ZbArct.Ctl" "$STORE_B/ZbArct.Ctl" || { echo "FAIL: ZbArct.Ctl changed" >&2; exit 1; }
e2e_pass "A/R control held on machine A is refused on machine B, the file unchanged"

# --- Department sales: one edit from each machine, both kept ----------------------
cp "$STORE_B/ZbCsht.Dat" "$E2E_TMP/cash-before"
station 1 'E$DPT1'
at 1 open_alterations
station 2 'E$DPT1'
at 2 open_alterations
at 1 e2e_keys 1111.25 Enter
at 1 e2e_wait "1111.25"
at 2 e2e_keys Down 2222.75 Enter
at 2 e2e_wait "2222.75"
at 1 e2e_keys Tab
at 1 e2e_wait "Select Department"
at 2 e2e_keys Tab
at 2 e2e_wait "Select Department"
expect_both_edits "$E2E_TMP/cash-before" "$E2E_TMP/expected"
for store in "$STORE_A" "$STORE_B"; do
  cmp "$E2E_TMP/expected" "$store/ZbCsht.Dat" || { echo "FAIL: the cash totals in $store" >&2; exit 1; }
done
at 2 see_both_edits
e2e_pass "department sales edits from machine A and machine B are both kept"

# --- The file server restarted under an open A/R control form --------------------
# The brick is killed and started again while station 1 on A holds the A/R control
# file across its edit: the server has given its locks up, so B is let in and saves.
# A's save afterwards must be refused, saying that the connection was lost, and B's
# change must stand.
printf ' 4  3 \r\n' >"$STORE_A/TCall.1"
printf ' 4  3 \r\n' >"$STORE_A/TCall.2"
station 1 'E$CTL2'
at 1 e2e_wait "Edit Any Settings, then press <Esc>"
brick=$($MM_GLUSTER volume status "$MM_VOLUME" --xml | sed -n 's:.*<pid>\([0-9]*\)</pid>.*:\1:p' | head -1)
[ -n "$brick" ] && [ "$brick" -gt 0 ] || { echo "FAIL: no brick process in the volume's status" >&2; exit 1; }
# brick_online Y|N: the volume's status shows the brick online (Y) or not (N).
brick_online() { $MM_GLUSTER volume status "$MM_VOLUME" --xml | grep -q "<status>$([ "$1" = Y ] && echo 1 || echo 0)</status>"; }
kill -KILL "$brick"
# The server starts the brick again only once it has seen it go, which takes it a
# moment after the brick is gone: until then "start force" does nothing.
for _ in $(seq 300); do brick_online N && break; sleep 0.1; done
for _ in $(seq 30); do
  $MM_GLUSTER volume start "$MM_VOLUME" force >/dev/null
  for _ in $(seq 10); do brick_online Y && break 2; sleep 0.2; done
done
brick_online Y || { echo "FAIL: the brick did not start again" >&2; exit 1; }
# B's client finds the new brick within a few seconds.
for _ in $(seq 300); do
  "$MM_ON" B cat store/ZbArct.Ctl >/dev/null 2>&1 && break
  sleep 0.1
done
station 2 'E$CTL2'
at 2 e2e_wait "Edit Any Settings, then press <Esc>" 30
# The statement width (the form's 8th row, 2 in the demo): 3 on B, 1 on A.
at 2 e2e_keys Down Down Down Down Down Down Down 3
at 2 e2e_wait "Pica: 3"
at 2 e2e_keys Escape
at 2 e2e_wait "Select Option or Move bar" 30
cp "$STORE_B/ZbArct.Ctl" "$E2E_TMP/saved-by-b"
cmp -s "$E2E_TMP/before/ZbArct.Ctl" "$E2E_TMP/saved-by-b" && { echo "FAIL: B's A/R control edit was not saved" >&2; exit 1; }
at 1 e2e_keys Down Down Down Down Down Down Down 1
at 1 e2e_wait "Pica: 1"
at 1 e2e_keys Escape
at 1 e2e_wait "The connection to the file server was lost" 30
at 1 e2e_wait "Not Saved"
for store in "$STORE_A" "$STORE_B"; do
  cmp "$E2E_TMP/saved-by-b" "$store/ZbArct.Ctl" || { echo "FAIL: B's A/R control change was overwritten" >&2; exit 1; }
done
e2e_pass "after a file server restart, A's save of the A/R control is refused and B's change stands"

# --- A file server that does not answer -------------------------------------------
# A's link to the server is cut while station 1 has the A/R control form open,
# unchanged; leaving it waits inside a call to the server (the settings file's lock
# given back). After a second the status line says so, and Esc ends the program,
# the terminal restored, long before the client's ping timeout (42 s) would have
# answered. The link then comes back and A's mount with it.
printf ' 4  3 \r\n' >"$STORE_A/TCall.1"
station 1 'E$CTL2'
at 1 e2e_wait "Edit Any Settings, then press <Esc>"
link() { ip -n "$MM_NS_A" link set eth0 "$1"; }
link down
at 1 e2e_keys Escape
at 1 e2e_wait "Waiting for the file server... Esc gives up" 10 || { link up; exit 1; }
at 1 e2e_keys Escape
at 1 e2e_wait "Gave up waiting for the file server: the file server cannot be reached" 10 ||
  { link up; exit 1; }
link up
at 1 e2e_wait "[exit 1]" 60
for _ in $(seq 300); do
  "$MM_ON" A cat store/ZbArct.Ctl >/dev/null 2>&1 && break
  sleep 0.1
done
"$MM_ON" A cmp -s store/ZbArct.Ctl "$E2E_TMP/saved-by-b" ||
  { echo "FAIL: A's mount does not read the A/R control file back" >&2; exit 1; }
e2e_pass "with the file server out of reach, A says it waits for it and Esc gives up"
