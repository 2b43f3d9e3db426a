#!/usr/bin/env python3
"""Index commands per second with the store on two machines, beside one machine.

Usage: tests/multimachine/machines.sh CONFIG python3 bench/two_machines.py BIN_DIR [SECONDS]

At 1, 4 and 8 stations: the stations split over machines A and B (odd ones on A)
on one index of the shared store, and the same number on one index in a local
directory of this machine, taking turns round by round (3 rounds of SECONDS each,
default 5). Each station is a `zeb-index run` process in network mode 2 given a
mix of changes and searches (40% inserts, 10% deletes, 50% lookups), answering
each before the next. Prints the commands per second of each side and the ratio
two machines / one machine per round (min, median, max), for scale: no goal.
"""
import os
import random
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


def run_stations(places, count, index_dirs):
    """count stations over places (prefix lists) for `seconds`; commands per second."""
    done = [0] * count
    until = time.time() + seconds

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
    for name in ("BENCH.IDX", "BENCH.MAP"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))
    subprocess.run(prefix + [tool, "create", os.path.join(directory, "BENCH.IDX"), "10", "1"],
                   check=True)


def spread(values):
    values = sorted(values)
    return values[0], values[len(values) // 2], values[-1]


def main():
    local = tempfile.mkdtemp(prefix="zeb-bench-")
    shared = "bench-%d" % os.getpid()
    dirs = [os.path.join(os.environ["MM_A"], shared), os.path.join(os.environ["MM_B"], shared)]
    print("index commands per second (40%% inserts, 10%% deletes, 50%% lookups), %s settings, "
          "%d rounds of %g s" % (os.environ.get("MM_CONFIG", "?"), ROUNDS, seconds))
    for count in (1, 4, 8):
        ratios, here, there = [], [], []
        for _ in range(ROUNDS):
            fresh_index([], local)
            one = run_stations([[]], count, [local])
            fresh_index([on, "A"], dirs[0])
            two = run_stations([[on, "A"], [on, "B"]], count, dirs)
            here.append(one)
            there.append(two)
            ratios.append(two / one)
        low, median, high = spread(ratios)
        print("%d stations: two machines %.0f/s, one machine %.0f/s (medians); "
              "two machines / one: median %.3f (min %.3f, max %.3f, %d rounds), "
              "for scale, no goal"
              % (count, spread(there)[1], spread(here)[1], median, low, high, ROUNDS))
    subprocess.run(["rm", "-rf", local])
    return 0


sys.exit(main())
