#!/usr/bin/env bash
# The checks of run.sh on one configuration, inside machines.sh.
#   steps.sh BIN_DIR
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=$1
OUT=$(mktemp -d /tmp/zeb-steps-XXXXXX)
trap 'rm -rf "$OUT"' EXIT
failed=0
fail() { echo "FAIL ($MM_CONFIG): $*"; failed=1; }
pass() { echo "PASS ($MM_CONFIG): $*"; }

# Both machines at once: "both NAME COMMAND..." runs COMMAND on A and on B, output
# in $OUT/NAME.A and $OUT/NAME.B, statuses in STATUS_A and STATUS_B.
both() {
  local name=$1
  shift
  "$MM_ON" A "$@" >"$OUT/$name.A" 2>&1 &
  local a=$!
  "$MM_ON" B "$@" >"$OUT/$name.B" 2>&1
  STATUS_B=$?
  wait "$a"
  STATUS_A=$?
}
show() { sed "s/^/    $2: /" "$OUT/$1.$2"; }

# --- The lock check of one machine, on each mount: it passes either way ----------
for machine in A B; do
  if "$MM_ON" "$machine" "$BIN/zeb-setup" --check-locks . >"$OUT/locks" 2>&1; then
    pass "zeb-setup --check-locks on $machine"
  else
    fail "zeb-setup --check-locks on $machine: $(cat "$OUT/locks")"
  fi
done

# --- The check of two machines ---------------------------------------------------
both shared "$BIN/zeb-setup" --check-shared .
show shared A
show shared B
case "$MM_CONFIG" in
  default)
    # The default settings lose data; the check must say so on both machines.
    if [ "$STATUS_A" -eq 1 ] && [ "$STATUS_B" -eq 1 ] && grep -q "^FAILED: " "$OUT/shared.A" &&
      grep -q "^FAILED: " "$OUT/shared.B"; then
      pass "zeb-setup --check-shared fails on the default settings"
    else
      fail "zeb-setup --check-shared did not fail on the default settings"
    fi
    exit "$failed"
    ;;
  *)
    if [ "$STATUS_A" -eq 0 ] && [ "$STATUS_B" -eq 0 ] &&
      grep -q "^passed [0-9-]* [^ ]* fuse.glusterfs " "$ZEB_PASSED_CHECKS"; then
      pass "zeb-setup --check-shared, its pass recorded for the stations"
    else
      fail "zeb-setup --check-shared (status $STATUS_A on A, $STATUS_B on B)"
    fi
    ;;
esac

# --- A counter added to under a lock from both machines --------------------------
both counter "$BIN/mm_counter" . 300
total=$("$MM_ON" B "$BIN/mm_counter" . 0)
if [ "$STATUS_A" -eq 0 ] && [ "$STATUS_B" -eq 0 ] && [ "$total" = 600 ]; then
  pass "300 adds under a lock on each machine: the counter is at 600"
else
  fail "counter at $total after 300 adds on each machine; A: $(cat "$OUT/counter.A"), B: $(cat "$OUT/counter.B")"
fi

# --- The index kit's locks: the kind the mount's probe chose, held across machines
# and freed when their holder is killed ---------------------------------------------
kind=$("$MM_ON" A "$BIN/mm_file_locks" . kind 2>&1)
"$MM_ON" A "$BIN/mm_file_locks" . hold >"$OUT/hold" 2>&1 &
holder=$!
for _ in $(seq 200); do grep -q held "$OUT/hold" && break; sleep 0.05; done
refused=no
if grep -q held "$OUT/hold" && ! "$MM_ON" B "$BIN/mm_file_locks" . free; then refused=yes; fi
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
freed=no
for _ in $(seq 500); do
  if "$MM_ON" B "$BIN/mm_file_locks" . free; then freed=yes; break; fi
  sleep 0.01
done
if [ "$refused" = yes ] && [ "$freed" = yes ]; then
  pass "the index kit's locks ($kind kind) held on A are refused on B, and freed when A's holder is killed"
else
  fail "the index kit's locks ($kind kind): refused on B $refused, freed after the kill $freed; $(cat "$OUT/hold")"
fi

# The settings the README gave before: the check and the counters suffice there.
[ "$MM_CONFIG" = working ] && exit "$failed"

# --- Many stations, odd ones on A and even ones on B -----------------------------
if STRESS_MACHINES="A:$MM_A B:$MM_B" STRESS_ON="$MM_ON" \
  python3 "$HERE/../fuzz/stress.py" "$BIN" "${STRESS_SECONDS:-20}" 4 >"$OUT/stress" 2>&1; then
  pass "stress run, 4 stations over the two machines: $(tail -1 "$OUT/stress")"
else
  fail "stress run over the two machines:"
  sed 's/^/    /' "$OUT/stress"
fi

# --- Backups on B while stations on both machines change an index and its data ---
if STRESS_MACHINES="A:$MM_A B:$MM_B" STRESS_ON="$MM_ON" \
  python3 "$HERE/../fuzz/stress.py" "$BIN" "${MM_BACKUP_SECONDS:-10}" 4 40 3 --backups \
  >"$OUT/backups" 2>&1; then
  pass "backups on B while 4 stations over the two machines change an index and its data file: $(grep '^backups' "$OUT/backups")"
else
  fail "backups over the two machines:"
  sed 's/^/    /' "$OUT/backups"
fi

# --- A writer killed on A, rolled back from B ------------------------------------
if python3 "$HERE/killed_writer.py" "$BIN" 20 >"$OUT/killed" 2>&1; then
  pass "$(cat "$OUT/killed")"
else
  fail "killed writer:"
  sed 's/^/    /' "$OUT/killed"
fi

# --- What a station on A keeps between commands, while B changes the index -------
if python3 "$HERE/kept_nodes.py" "$BIN" 30 >"$OUT/kept" 2>&1; then
  pass "$(cat "$OUT/kept")"
else
  fail "kept nodes:"
  sed 's/^/    /' "$OUT/kept"
fi

# --- The account summary over the network -----------------------------------------
# The store made on A's mount (zeb-setup makes it on this machine's disk and copies
# it in), and the same one made here: A's report over the network (its run of
# searches, its pieces of records) is this one's byte for byte.
"$MM_ON" A "$BIN/zeb-setup" --demo --customers 3000 report-store >/dev/null 2>"$OUT/report.err"
"$BIN/zeb-setup" --demo --customers 3000 "$OUT/report-store" >/dev/null 2>>"$OUT/report.err"
(cd "$OUT/report-store" && ZEB_STATION=1 ZEB_PRINTER="$OUT/report.here" "$BIN/mm_report") 2>>"$OUT/report.err"
"$MM_ON" A sh -c 'cd report-store && ZEB_STATION=1 ZEB_PRINTER="$1" exec "$2"' sh \
  "$OUT/report.there" "$BIN/mm_report" 2>>"$OUT/report.err"
journals=$(find "$MM_A/report-store" -maxdepth 1 -iname '*.jnl' | wc -l)
if [ -s "$OUT/report.here" ] && cmp -s "$OUT/report.here" "$OUT/report.there" && [ "$journals" -eq 0 ]; then
  pass "the account summary of a store zeb-setup made on A's mount is, printed on A, the same store's made here, byte for byte"
else
  fail "the account summary over the network (spent journals copied: $journals): $(cat "$OUT/report.err")"
  cmp "$OUT/report.here" "$OUT/report.there" | sed 's/^/    /'
fi

# --- Two stations through the programs -------------------------------------------
if bash "$HERE/programs.sh" "$BIN" >"$OUT/programs" 2>&1; then
  sed "s/^PASS: /PASS ($MM_CONFIG): /" "$OUT/programs"
else
  fail "the programs on two machines:"
  sed 's/^/    /' "$OUT/programs"
fi
exit "$failed"
