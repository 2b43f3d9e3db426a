#!/usr/bin/env bash
# One station number, one running station: a second process as a station that is
# running is refused before its first screen, naming the station and who holds it;
# the number stays held while the station goes from program to program and is free
# again the moment its last program dies. A store of several stations refuses a
# missing ZEB_STATION; a store of one machine is always station 1, once.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

# E$CTL2 as station 2 on A/R Control, its process id (the same after it starts the
# menu in its place) in $E2E_TMP/holder.pid.
printf ' 4  3 \r\n' >"$STORE/TCall.2"
e2e_start "$STORE" sh -c 'echo $$ >"$0"; exec "$@"' "$E2E_TMP/holder.pid" \
  env ZEB_STATION=2 "$BIN/E\$CTL2"
HOLDER_RUN=$E2E_RUN
e2e_wait "Edit Any Settings, then press <Esc>"
holder=$(cat "$E2E_TMP/holder.pid")
refusal="Station 2 is already in use on host $(hostname), process $holder, user $(id -un),"

# refused_as_station_2 WHAT PROGRAM: a second station 2 is refused, and says why on
# standard error too.
refused_as_station_2() {
  e2e_start_beside "$STORE" sh -c 'exec "$@" 2>"$0"' "$E2E_TMP/stderr" \
    env ZEB_STATION=2 "$BIN/E\$ZEB"
  e2e_wait "[exit 1]"
  e2e_expect_at 10 10 "Station 2 is already in use on host $(hostname), process $holder,"
  grep -qF "E\$ZEB: $refusal $1" "$E2E_TMP/stderr" || {
    echo "FAIL: standard error did not say it: $(cat "$E2E_TMP/stderr")" >&2
    exit 1
  }
}
refused_as_station_2 "E\$CTL2"
e2e_pass "a second station 2 is refused, naming the holder"

# The holder goes back to the menu: the same process, now E$ZEB, still holds it.
e2e_use "$HOLDER_RUN"
e2e_keys Escape
e2e_wait "Select Option or Move bar"
refused_as_station_2 "E\$ZEB"
e2e_pass "the station stays held across the start of the menu"

kill -9 "$holder"
e2e_start_beside "$STORE" env ZEB_STATION=2 "$BIN/E\$ZEB"
e2e_wait "Select Option or Move bar"
e2e_pass "a killed station's number is free at once"

e2e_start "$STORE" env -u ZEB_STATION "$BIN/E\$ZEB"
e2e_wait "[exit 1]"
e2e_expect_at 10 10 "This store has 3 stations: set ZEB_STATION to this station's number (1"
e2e_pass "a missing ZEB_STATION is refused on a store of several stations"

"$BIN/zeb-setup" --demo --single "$E2E_TMP/single" >/dev/null
e2e_start "$E2E_TMP/single" env -u ZEB_STATION "$BIN/E\$ZEB"
e2e_wait "Press <Enter> to Continue"
e2e_start_beside "$E2E_TMP/single" env -u ZEB_STATION "$BIN/E\$ZEB"
e2e_wait "[exit 1]"
e2e_expect_at 10 10 "Station 1 is already in use on host $(hostname)"
e2e_pass "a store of one machine is station 1, once"
