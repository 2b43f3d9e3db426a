#!/usr/bin/env bash
# What the programs and tools leave in the system log: a station's start and end, a
# station refused because another holds its number, a tool's error, a new store;
# each entry tagged with the program and naming the store, the station and the
# version. The log service is a listener of the scenario's own on /dev/log, in a
# mount namespace where /dev is the scenario's, so that no entry of the machine's
# own reaches it and none of the scenario's leaves it.
set -euo pipefail
BIN=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces to give the programs a log service of its own"
  exit 77
fi
T=$(mktemp -d /tmp/zeb-log-XXXXXX)
trap 'rm -rf "$T"' EXIT
VERSION=$(sed -n 's/^project(zeb_store_suite VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")

unshare --mount --propagation private bash -s "$BIN" "$T" "$VERSION" <<'INSIDE'
set -euo pipefail
BIN=$1 T=$2 VERSION=$3
mkdir "$T/dev"
mount --rbind /dev "$T/dev"
mount -t tmpfs -o mode=0755 tmpfs /dev
for node in null zero full random urandom tty; do
  touch "/dev/$node"
  mount --bind "$T/dev/$node" "/dev/$node"
done
python3 - "$T/log" <<'PYTHON' &
import os, socket, sys
listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
listener.bind("/dev/log")
os.chmod("/dev/log", 0o666)
with open(sys.argv[1], "ab", buffering=0) as log:
    while True:
        log.write(listener.recv(65536) + b"\n")
PYTHON
listener=$!
trap 'kill $listener' EXIT
for i in $(seq 50); do [ -S /dev/log ] && break; sleep 0.1; done

fail() { echo "FAIL: $*" >&2; echo "the log was:" >&2; cat "$T/log" >&2 || true; exit 1; }
# logged TEXT: an entry holds TEXT, within 2 seconds.
logged() {
  for i in $(seq 40); do grep -qF -- "$1" "$T/log" 2>/dev/null && return 0; sleep 0.05; done
  fail "no entry holds: $1"
}

STORE="$T/store"
"$BIN/zeb-setup" --demo "$STORE" >/dev/null
logged "zeb-setup[" 
logged "store=$STORE station=0 version=$VERSION: demo store created with 3 stations"
echo "PASS: a new store is logged"

cd "$STORE"
ZEB_SCREEN=headless ZEB_STATION=2 "$BIN/E\$ZEB" >/dev/null
logged "E\$ZEB["
logged "store=$STORE station=2 version=$VERSION: station 2 started"
logged "store=$STORE station=2 version=$VERSION: station 2 ended, status 0"
echo "PASS: a station's start and end are logged"

# Station 2 held by another process, as a station holds it.
python3 - "$STORE/.locks/station.2" <<'PYTHON' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o660)
F_OFD_SETLK = 37
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hh4xqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
os.ftruncate(fd, 0)
os.write(fd, b"station 2: host elsewhere, process 4242, user clerk, E$ZEB\n")
open(sys.argv[1] + ".held", "w").close()
time.sleep(30)
PYTHON
holder=$!
for i in $(seq 50); do [ -e "$STORE/.locks/station.2.held" ] && break; sleep 0.1; done
status=0
ZEB_SCREEN=headless ZEB_STATION=2 "$BIN/E\$ZEB" >/dev/null 2>"$T/stderr" || status=$?
kill $holder
[ "$status" -eq 1 ] || fail "the second station 2 ended with $status"
grep -qF "Station 2 is already in use on host elsewhere, process 4242, user clerk, E\$ZEB" "$T/stderr" ||
  fail "standard error did not name the holder: $(cat "$T/stderr")"
logged "store=$STORE station=2 version=$VERSION: Station 2 is already in use on host elsewhere"
[ "$(grep -c "station 2 ended" "$T/log")" -eq 1 ] || fail "the station refused was logged as ended"
echo "PASS: a station refused is logged, naming the holder"

"$BIN/zeb-index" check "$STORE/NoSuch.IDX" >/dev/null 2>&1 || true
logged "zeb-index["
logged "store=$STORE station=0 version=$VERSION: "
grep -F "zeb-index[" "$T/log" | grep -qF "NoSuch" || fail "the tool's error is not logged"
echo "PASS: a tool's error is logged"

printf 'REPORT\r\n\f' >"$T/report.prn"
"$BIN/zeb-print" --print "$T/report.prn" --to '|false' >/dev/null 2>&1 || true
logged "zeb-print["
grep -F "zeb-print[" "$T/log" | grep -qF "was not printed" || fail "the failed report is not logged"
echo "PASS: a report that was not printed is logged"
INSIDE
