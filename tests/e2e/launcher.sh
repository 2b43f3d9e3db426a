#!/usr/bin/env bash
# The station launcher in a real terminal: zeb-station starts the menu as the
# station it names; a store or a station that is wrong, and a station that ends on
# an error, leave their message on the terminal until a key is pressed; a kiosk
# account whose login shell is the launcher gets its own station and nothing else.
source "$(dirname "$0")/lib/tmux.bash"
BIN=$1
STORE="$E2E_TMP/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null

e2e_start "$E2E_TMP" env -u ZEB_STATION "$BIN/zeb-station" --store "$STORE" --station 2
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Stn: 2"
e2e_pass "the launcher starts the menu as its station"

# messages_stay TEXT ARGS...: the launcher with ARGS shows TEXT and waits for a key.
messages_stay() {
  local text=$1
  shift
  e2e_start_beside "$E2E_TMP" env -u ZEB_STATION "$BIN/zeb-station" "$@"
  e2e_wait "$text"
  e2e_wait "Press a key to close"
  sleep 0.3
  if e2e_screen | grep -qF "[exit"; then
    echo "FAIL: the launcher did not wait for a key" >&2
    exit 1
  fi
  e2e_keys x
  e2e_wait "[exit 1]"
}
messages_stay "Station 2 is already in use on host $(hostname)" --store "$STORE" --station 2
e2e_pass "a station that stops on an error keeps its message until a key is pressed"
messages_stay "Station 5 is not one of the stations of" --store "$STORE" --station 5
messages_stay "zeb-station: " --store "$E2E_TMP/none" --station 1
e2e_pass "a wrong store or station is named, and waits for a key"

if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: the kiosk account (needs root, useradd and setpriv)"
  exit 0
fi
ACCOUNT="zebk$$"
GROUP="zebg$$"
groupadd "$GROUP"
useradd --no-create-home --home-dir / --shell "$BIN/zeb-station" --groups "$GROUP" "$ACCOUNT"
trap 'userdel "$ACCOUNT" 2>/dev/null; groupdel "$GROUP" 2>/dev/null; e2e_cleanup' EXIT
chmod 0755 "$E2E_TMP"
"$BIN/zeb-setup" --demo --group "$GROUP" "$E2E_TMP/kiosk" >/dev/null
printf '# ACCOUNT STORE STATION\nsomeone /elsewhere 1\n%s %s 3\n' "$ACCOUNT" "$E2E_TMP/kiosk" \
  >"$E2E_TMP/stations"
[ "$(getent passwd "$ACCOUNT" | cut -d: -f7)" = "$BIN/zeb-station" ] || {
  echo "FAIL: the account's login shell is not the launcher" >&2
  exit 1
}
# As login starts a login shell: the name with a "-" before it, no arguments.
e2e_start "$E2E_TMP" setpriv --reuid="$ACCOUNT" --regid="$GROUP" --init-groups \
  env -i TERM="$TERM" LANG=C.UTF-8 ZEB_STATIONS_FILE="$E2E_TMP/stations" \
  bash -c 'exec -a -zeb-station "$0"' "$BIN/zeb-station"
e2e_wait "Press <Enter> to Continue"
e2e_keys Enter
e2e_wait "Stn: 3"
e2e_pass "a kiosk account's login shell starts its own station"
# Given a command to run (ssh host command, su -c), it runs nothing else.
e2e_start "$E2E_TMP" setpriv --reuid="$ACCOUNT" --regid="$GROUP" --init-groups \
  env -i ZEB_STATIONS_FILE="$E2E_TMP/stations" "$BIN/zeb-station" -c "touch $E2E_TMP/ran"
e2e_wait "[exit 2]"
[ ! -e "$E2E_TMP/ran" ] || { echo "FAIL: the launcher ran a command" >&2; exit 1; }
e2e_pass "the kiosk account runs no command"
