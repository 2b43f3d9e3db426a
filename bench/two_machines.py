#!/usr/bin/env python3
"""The store on a file server, beside the same store on this machine's own disk.

Usage: MM_LIMIT=2400 tests/multimachine/machines.sh minimal \\
           python3 bench/two_machines.py BIN_DIR [SECONDS]

On the README's settings ("minimal"), with a 30,000-customer demo store, each
figure with its goal, "met" or "MISSED":
  - zeb-setup --demo --customers 30000, on machine A's mount and in a local
    directory: at most 20x local;
  - the account summary, everyone by name with detail, printed to a file
    (bench_report --report: E$ACS1's sort and report, headless): at most 10x local;
  - index commands per second at 4 stations, 2 on each machine, on one index of the
    mount, against 4 on one index in a local directory (40% inserts, 10% deletes,
    50% lookups, each answered before the next; 3 rounds of SECONDS, default 5):
    at least 0.25x local;
then the same with 20 ms added each way between each machine and the server (each
client's cable replaced by a vde_switch on either side and a wirefilter between,
vde2): the account summary at most 60 s; E$DPT1 and E$ACS1, started on machine A
in an 80 x 25 tmux window, from the start to their first form ("Select Sales To
Edit", "Select Option") at most 1 s each. (The index commands are not measured
at this distance: a change makes some 25 round trips to the server, a second at
20 ms each way, so that 4 stations opening and changing one index answer nothing
in a round of 30 s.) A run
that passes its limit is stopped and counts as MISSED. Nothing here is a test:
the figures depend on the machine and its load (printed with them).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

bin_dir = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5
tool = os.path.join(bin_dir, "zeb-index")
on = os.environ["MM_ON"]
ROUNDS = 3
CUSTOMERS = 30000
DELAY_MS = 20


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def line(action, local, mount, goal, met):
    print("%-58s %-10s %-12s %-22s %s" % (action, local, mount, goal, "met" if met else "MISSED"))
    sys.stdout.flush()


def timed(command, limit, **kwargs):
    """Seconds the command took, or None when it failed or passed its limit."""
    start = time.time()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
    try:
        _, errors = proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None
    if proc.returncode != 0:
        print("    failed: %s: %s" % (" ".join(command), errors.decode(errors="replace").strip()))
        return None
    return time.time() - start


def shown(value):
    return "> limit" if value is None else "%.2f s" % value


# --- index commands per second ---------------------------------------------------


def run_stations(places, count, index_dirs, length):
    """count stations over places (prefix lists) for length seconds; commands per second."""
    done = [0] * count
    until = time.time() + length

    def station(n):
        prefix = places[n % len(places)]
        directory = index_dirs[n % len(places)]
        proc = subprocess.Popen(prefix + [tool, "run", os.path.join(directory, "BENCH.IDX")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                bufsize=1)
        rng = random.Random(n)
        records = []
        serial = 0
        while time.time() < until:
            choice = rng.random()
            if choice < 0.4 or len(records) < 5:
                serial += 1
                command = "I\\1\\K%02d%07d" % (n, serial)
            elif choice < 0.5:
                record, key = records.pop(rng.randrange(len(records)))
                command = "D\\%d\\Y\\1\\%s" % (record, key)
            else:
                command = "G\\1\\1\\%s" % rng.choice(records)[1]
            proc.stdin.write(command + "\n")
            proc.stdin.flush()
            status, record, _ = (proc.stdout.readline().rstrip("\n").split("\t") + ["", ""])[:3]
            if command.startswith("I") and status == "0":
                records.append((int(record), command[5:]))
            done[n] += 1
        proc.stdin.close()
        proc.wait()

    threads = [threading.Thread(target=station, args=(n,)) for n in range(count)]
    start = time.time()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return sum(done) / (time.time() - start)


def fresh_index(prefix, directory):
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(directory):
        if name.upper().startswith("BENCH."):
            os.remove(os.path.join(directory, name))
    subprocess.run(prefix + [tool, "create", os.path.join(directory, "BENCH.IDX"), "10", "1"],
                   check=True)


def commands_per_second(local, rounds, length):
    shared = "bench-%d" % os.getpid()
    dirs = [os.path.join(os.environ["MM_A"], shared), os.path.join(os.environ["MM_B"], shared)]
    ratios, here, there = [], [], []
    for _ in range(rounds):
        fresh_index([], local)
        one = run_stations([[]], 4, [local], length)
        fresh_index([on, "A"], dirs[0])
        two = run_stations([[on, "A"], [on, "B"]], 4, dirs, length)
        here.append(one)
        there.append(two)
        ratios.append(two / one)
    ratios.sort()
    return sorted(here)[len(here) // 2], sorted(there)[len(there) // 2], ratios


# --- the programs -----------------------------------------------------------------


def report_seconds(store, limit, prefix=()):
    env = dict(os.environ, ZEB_STATION="1",
               ZEB_PRINTER=os.path.join(tempfile.gettempdir(), "zeb-bench-%d.prn" % os.getpid()))
    seconds = timed(list(prefix) + [os.path.join(bin_dir, "bench_report"), "--report", store],
                    limit, env=env)
    os.remove(env["ZEB_PRINTER"]) if os.path.exists(env["ZEB_PRINTER"]) else None
    return seconds


def start_seconds(program, text, limit):
    """From starting the program on machine A, in the store on its mount, until text
    shows in its window."""
    socket = "zeb-bench-%d-%s" % (os.getpid(), program.strip("E$"))
    command = ["env", "ZEB_STATION=1", os.path.join(bin_dir, program)]
    start = time.time()
    subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                    "-y", "25", on, "A", "sh", "-c", 'cd store && exec "$@"', "sh"] + command)
    seen = None
    while time.time() - start < limit:
        screen = subprocess.run(["tmux", "-L", socket, "capture-pane", "-p"],
                                capture_output=True, text=True).stdout
        if text in screen:
            seen = time.time() - start
            break
        time.sleep(0.01)
    subprocess.run(["tmux", "-L", socket, "kill-server"], stderr=subprocess.DEVNULL)
    return seen


# --- 20 ms each way ---------------------------------------------------------------


class Delay:
    """Each client's cable to the server's bridge replaced by two vde_switches, one
    in the client's namespace and one in the server's, joined by a wirefilter that
    holds every frame DELAY_MS in each direction. The addresses stay, so the
    clients' connections go on over the new cable. Stops what it started, by
    process id."""

    def __init__(self, delay_ms):
        self.folder = tempfile.mkdtemp(prefix="zeb-bench-vde-")
        self.processes = []
        server = os.environ["MM_NS_A"][:-2] + "-s"
        for name, ns, address in (("a", os.environ["MM_NS_A"], "10.213.0.2"),
                                  ("b", os.environ["MM_NS_B"], "10.213.0.3")):
            client_switch = os.path.join(self.folder, name + "-client")
            server_switch = os.path.join(self.folder, name + "-server")
            tap = "vd-" + name
            self.start(["ip", "netns", "exec", ns, "vde_switch", "-s", client_switch, "-t",
                        "vd0"])
            self.start(["ip", "netns", "exec", server, "vde_switch", "-s", server_switch, "-t",
                        tap])
            for switch in (client_switch, server_switch):
                for _ in range(100):
                    if os.path.exists(os.path.join(switch, "ctl")):
                        break
                    time.sleep(0.05)
            self.start(["wirefilter", "-v", client_switch + ":" + server_switch, "-d",
                        str(delay_ms)])
            time.sleep(0.3)
            # The client's address and hardware address move to the new cable, so that
            # the server's neighbour table stays true.
            shown = subprocess.run(["ip", "-n", ns, "-o", "link", "show", "eth0"], check=True,
                                   capture_output=True, text=True).stdout.split()
            mac = shown[shown.index("link/ether") + 1]
            for command in (["ip", "-n", ns, "link", "set", "eth0", "down"],
                            ["ip", "-n", ns, "addr", "del", address + "/24", "dev", "eth0"],
                            ["ip", "-n", ns, "link", "set", "vd0", "address", mac],
                            ["ip", "-n", ns, "addr", "add", address + "/24", "dev", "vd0"],
                            ["ip", "-n", ns, "link", "set", "vd0", "up"],
                            ["ip", "-n", server, "link", "set", tap, "master", "br0", "up"],
                            ["ip", "-n", server, "link", "set", "to-" + name, "down"]):
                subprocess.run(command, check=True)

    def start(self, command):
        # Both vde programs stop at the end of their standard input: it stays open.
        self.processes.append(subprocess.Popen(command, stdin=subprocess.PIPE,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    def stop(self):
        for proc in reversed(self.processes):
            proc.kill()
            proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    local = tempfile.mkdtemp(prefix="zeb-bench-")
    local_store = os.path.join(local, "store")
    mount_store = os.path.join(os.environ["MM_A"], "store")
    print("%s settings, %d-customer demo store; load %s at the start"
          % (os.environ.get("MM_CONFIG", "?"), CUSTOMERS, load()))
    print("%-58s %-10s %-12s %s" % ("action", "local", "mount", "goal"))

    setup = [os.path.join(bin_dir, "zeb-setup"), "--demo", "--customers", str(CUSTOMERS)]
    here = timed(setup + [local_store], 120)
    there = timed([on, "A"] + setup + ["store"], 1200)
    ratio = there / here if here and there else None
    line("zeb-setup --demo --customers %d" % CUSTOMERS, shown(here), shown(there),
         "at most 20x local", ratio is not None and ratio <= 20)
    if ratio is not None:
        print("    %.1fx local" % ratio)

    here = report_seconds(local_store, 120)
    there = report_seconds(mount_store, 900, [on, "A"])
    ratio = there / here if here and there else None
    line("E$ACS1 everyone with detail to a file", shown(here), shown(there), "at most 10x local",
         ratio is not None and ratio <= 10)
    if ratio is not None:
        print("    %.1fx local" % ratio)

    one, two, ratios = commands_per_second(os.path.join(local, "index"), ROUNDS, seconds)
    median = ratios[len(ratios) // 2]
    line("index commands/s, 4 stations", "%.0f/s" % one, "%.0f/s" % two, "at least 0.25x local",
         median >= 0.25)
    print("    mount / local: median %.3f (min %.3f, max %.3f, %d rounds of %g s)"
          % (median, ratios[0], ratios[-1], ROUNDS, seconds))

    print("with %d ms each way between each machine and the server (vde2 wirefilter); load %s"
          % (DELAY_MS, load()))
    delay = Delay(DELAY_MS)
    try:
        there = report_seconds(mount_store, 300, [on, "A"])
        line("E$ACS1 everyone with detail to a file", "-", shown(there), "at most 60 s",
             there is not None and there <= 60)
        for program, text in (("E$DPT1", "Select Sales To Edit"), ("E$ACS1", "Select Option")):
            there = start_seconds(program, text, 60)
            line("%s start to the open form" % program, "-", shown(there), "at most 1 s",
                 there is not None and there <= 1)
    finally:
        delay.stop()
    shutil.rmtree(local, ignore_errors=True)
    return 0


sys.exit(main())
