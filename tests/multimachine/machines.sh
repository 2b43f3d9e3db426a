#!/usr/bin/env bash
# Two machines sharing one store over a network file system, on this one machine:
# a GlusterFS server in a network namespace of its own and two clients, "A" and
# "B", each in another, with addresses only on a bridge inside the server's
# namespace. Each client mounts the volume (FUSE) at a directory of its own, so the
# two mounts keep their caches apart as two machines would.
#
#   tests/multimachine/machines.sh CONFIG COMMAND [ARGS...]
#
# CONFIG: "default" (the volume's default settings), "minimal" (the settings the
# README gives for a store: the default settings but for the two the stations
# cannot work around, quick-read and stat-prefetch off) or "working" (fuller
# settings, with the server telling clients of changes). Each starts the
# clients with the three kernel cache timeouts at 0. COMMAND runs on this machine with
#   MM_A, MM_B       the store directory as machine A and machine B see it (empty)
#   MM_ON            a command: "$MM_ON A CMD ARGS..." runs CMD on machine A (in its
#                    network namespace, in the store directory on its mount)
#   MM_CONFIG        CONFIG
#   MM_GLUSTER       a command: "$MM_GLUSTER volume status" runs the gluster command
#                    line on the server; MM_VOLUME is the volume's name
# and its status is this script's. Everything made here (namespaces, bridge, mounts,
# the server's and clients' processes, the temporary directory) goes away at the end,
# whatever happened. The whole run is bounded by MM_LIMIT seconds (default 600).
# Without root, /dev/fuse, network namespaces or GlusterFS it prints
# "skipped: WHY" and ends with status 77.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CONFIG=${1:-}
shift || true
[ $# -ge 1 ] || { echo "usage: machines.sh default|working|minimal COMMAND [ARGS...]" >&2; exit 2; }

# The volume's settings in each configuration, as "gluster volume set" takes them.
case "$CONFIG" in
  default) SETTINGS=() ;;
  working)
    SETTINGS=(features.cache-invalidation=on performance.cache-invalidation=on
              performance.stat-prefetch=on performance.write-behind=off
              performance.quick-read=off performance.open-behind=off performance.io-cache=off
              performance.read-ahead=off features.cache-invalidation-timeout=86400)
    ;;
  minimal) SETTINGS=(performance.quick-read=off performance.stat-prefetch=off) ;;
  # Any other settings, for trying them: MM_SETTINGS="performance.quick-read=off ...".
  custom) read -r -a SETTINGS <<<"${MM_SETTINGS:-}" ;;
  *) echo "machines.sh: no configuration $CONFIG (default, working, minimal or custom)" >&2; exit 2 ;;
esac
# The kernel's caches of the clients: attributes, names and missing names are asked
# for each time.
CLIENT_OPTIONS=(--attribute-timeout=0 --entry-timeout=0 --negative-timeout=0)

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "two machines on one need root (network namespaces, mounts)"
[ -c /dev/fuse ] || skip "no /dev/fuse: the GlusterFS client cannot mount"
for tool in glusterd glusterfs gluster nsenter ip; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian glusterfs-server, glusterfs-client)"
done
[ -d /var/lib/glusterd ] && [ -d /var/log/glusterfs ] || skip "GlusterFS is not installed"

LIMIT=${MM_LIMIT:-600}
RUN=$(mktemp -d /tmp/zeb-machines-XXXXXX)
chmod 755 "$RUN"
ID="zebmm$$"
NS_SERVER="$ID-s"
NS_A="$ID-a"
NS_B="$ID-b"
SERVER=10.213.0.1
VOLUME=store
SERVER_PID=""

log() { echo "machines: $*" >&2; }

# Processes in a namespace, all of them started here (the server, its brick, the
# clients, commands run on a machine).
stop_namespace() {
  local ns=$1 pid tries
  ip netns list | grep -qw "$ns" || return 0
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    local pids
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -z "$pids" ] && break
    for pid in $pids; do kill "$([ "$tries" -le 5 ] && echo -TERM || echo -KILL)" "$pid" 2>/dev/null || true; done
    sleep 0.3
  done
  ip netns del "$ns" 2>/dev/null || true
}

cleanup() {
  local status=$?
  set +e
  for mount in "$RUN/a" "$RUN/b"; do
    if mountpoint -q "$mount"; then umount "$mount" 2>/dev/null || umount -l "$mount"; fi
  done
  for ns in "$NS_A" "$NS_B" "$NS_SERVER"; do stop_namespace "$ns"; done
  if mountpoint -q "$RUN/a" || mountpoint -q "$RUN/b"; then
    log "a mount under $RUN is still there; the directory is kept"
  else
    rm -rf --one-file-system "$RUN"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The network: a bridge in the server's namespace, a cable to each client ------
ip netns add "$NS_SERVER" 2>/dev/null || skip "cannot make a network namespace (ip netns add)"
ip netns add "$NS_A"
ip netns add "$NS_B"
for ns in "$NS_SERVER" "$NS_A" "$NS_B"; do ip -n "$ns" link set lo up; done
ip -n "$NS_SERVER" link add br0 type bridge 2>/dev/null || skip "cannot make a bridge (no bridge support)"
ip -n "$NS_SERVER" addr add "$SERVER/24" dev br0
ip -n "$NS_SERVER" link set br0 up
address=2
for ns in "$NS_A" "$NS_B"; do
  port="to-${ns##*-}"
  ip -n "$NS_SERVER" link add "$port" type veth peer name eth0 netns "$ns" 2>/dev/null ||
    skip "cannot make a virtual cable (no veth support)"
  ip -n "$NS_SERVER" link set "$port" master br0 up
  ip -n "$ns" addr add "10.213.0.$address/24" dev eth0
  ip -n "$ns" link set eth0 up
  address=$((address + 1))
done

# --- The server: glusterd with its state, logs, sockets and brick in $RUN/server,
# in a mount namespace of its own (ip netns exec makes one). The brick is on this
# machine's disk, so that a flush waits for a disk as a server's would. ------------
mkdir -p "$RUN/server/lib" "$RUN/server/log" "$RUN/server/brick" "$RUN/a" "$RUN/b"
cp -a /var/lib/glusterd/. "$RUN/server/lib/"
ip netns exec "$NS_SERVER" bash -c '
  set -e
  mount --bind "$1/lib" /var/lib/glusterd
  mount --bind "$1/log" /var/log/glusterfs
  mount -t tmpfs tmpfs /run
  exec glusterd -N --log-file="$1/log/glusterd.log"' server "$RUN/server" \
  >"$RUN/server/out" 2>&1 &
SERVER_PID=$!
gluster_cli() { nsenter -t "$SERVER_PID" -m -n gluster --mode=script "$@"; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$SERVER_PID" 2>/dev/null || { log "the server stopped:"; cat "$RUN/server/out" >&2; return 1; }
    sleep 0.1
  done
  log "timed out: $*; the server's log ends:"
  tail -20 "$RUN/server/log/glusterd.log" >&2
  return 1
}
wait_for 20 gluster_cli volume list
gluster_cli volume create "$VOLUME" "$SERVER:$RUN/server/brick/$VOLUME" force >/dev/null
for setting in "${SETTINGS[@]}"; do
  gluster_cli volume set "$VOLUME" "${setting%%=*}" "${setting#*=}" >/dev/null
done
gluster_cli volume start "$VOLUME" >/dev/null

# --- The clients, started directly: the mount helper rewrites cache options -------
mount_client() {
  local name=$1 ns=$2
  nsenter --net="/run/netns/$ns" glusterfs "${CLIENT_OPTIONS[@]}" --volfile-server="$SERVER" \
    --volfile-id="$VOLUME" --log-file="$RUN/$name.log" --pid-file="$RUN/$name.pid" "$RUN/$name"
  wait_for 20 mountpoint -q "$RUN/$name"
}
mount_client a "$NS_A"
mount_client b "$NS_B"
chmod 777 "$RUN/a"
# Both see the same volume.
echo "$ID" >"$RUN/a/.machines"
wait_for 10 grep -qx "$ID" "$RUN/b/.machines"
rm "$RUN/a/.machines"

export MM_A="$RUN/a" MM_B="$RUN/b" MM_CONFIG="$CONFIG" MM_ON="$HERE/on"
export MM_NS_A="$NS_A" MM_NS_B="$NS_B"
# The passes --check-shared records are kept in the run's folder (root's alone), not
# in this machine's own record.
export ZEB_PASSED_CHECKS="$RUN/shared-checks"
export MM_GLUSTER="nsenter -t $SERVER_PID -m -n gluster --mode=script" MM_VOLUME="$VOLUME"
log "$CONFIG: server $SERVER, machine A at $MM_A, machine B at $MM_B"
set +e
timeout --kill-after=10 "$LIMIT" "$@"
status=$?
set -e
[ "$status" -eq 124 ] && log "stopped after $LIMIT s"
exit "$status"
