#!/usr/bin/env python3
"""Several stations on one index at once, for a bounded time.

Usage: tests/fuzz/stress.py BIN_DIR [SECONDS] [PROCESSES] [KEY_LENGTH] [KEYS]

Makes a new index in a temporary directory, then runs PROCESSES copies of
`zeb-index run` on it (network mode 2), each fed commands by this script: inserts,
deletes, replaces, searches and scans over long keys with long shared prefixes, so
that nodes split and merge all the time. Each process keeps its own records and
checks every answer the kit gives about them, while `zeb-index check` runs over and
over beside them and must find nothing wrong. At the end the index must pass
`zeb-index check` and `zeb-index dump` must list exactly the keys the processes
hold. Exits 1 on any difference, keeping the index for a look.

With STRESS_MACHINES="A:DIR_A B:DIR_B" and STRESS_ON=COMMAND (the two machines of
tests/multimachine/machines.sh: DIR_A and DIR_B are one shared directory as each
machine sees it, and "COMMAND A PROGRAM ARGS" runs PROGRAM on machine A) the index
lives in that directory and the stations take turns over the machines: station 1 on
the first, station 2 on the second, and so on; the checks while running alternate
too, and at the end every machine must list exactly the keys the stations hold.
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
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
processes = int(sys.argv[3]) if len(sys.argv) > 3 else 8
key_length = int(sys.argv[4]) if len(sys.argv) > 4 else 120
key_count = int(sys.argv[5]) if len(sys.argv) > 5 else 3
tool = os.path.join(bin_dir, "zeb-index")
# Keys of 9 bytes or more are unique (key number, station, serial); shorter ones
# repeat, and equal keys come in record-number order.
unique = key_length >= 9
failures = []
lock = threading.Lock()


def fail(text):
    with lock:
        failures.append(text)
        print("FAIL", text, flush=True)


class Place:
    """Where a station runs: a command prefix (the machine) and the index's directory
    as that machine sees it."""

    def __init__(self, prefix, directory):
        self.prefix = prefix
        self.directory = directory

    def command(self, *args):
        return self.prefix + [tool] + [a.replace("STRESS.IDX", os.path.join(
            self.directory, "STRESS.IDX")) for a in args]


class Station:
    def __init__(self, number, place):
        self.number = number
        self.rng = random.Random(number * 7919)
        self.records = {}  # record number -> list of keys, one per key number
        self.serial = 0
        self.counts = {}
        self.proc = subprocess.Popen(place.command("run", "STRESS.IDX"), cwd=place.directory,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("station %d: zeb-index ended at %r" % (self.number, command))
        status, record, key = (line.rstrip("\n").split("\t") + ["", ""])[:3]
        return int(status), int(record), key

    def new_key(self, k):
        self.serial += 1
        # Long common prefixes: most of the key is shared by every station.
        prefix = "P" * self.rng.choice([0, key_length // 2, key_length - 12])
        key = "%s%d%02d%06d" % (prefix, k, self.number, self.serial)
        return key[-key_length:] if len(key) > key_length else key

    def step(self):
        choice = self.rng.random()
        if len(self.records) > 6400 // processes and choice < 0.40:
            choice += 0.40  # keep the tree within its 7 levels
        if choice < 0.40 or len(self.records) < 5:
            keys = [self.new_key(k + 1) for k in range(key_count)]
            status, record, _ = self.send("I\\1\\" + "\\".join(keys))
            if status != 0:
                return fail("station %d insert status %d" % (self.number, status))
            if record in self.records:
                return fail("station %d got record %d twice" % (self.number, record))
            self.records[record] = keys
            self.count("insert")
        elif choice < 0.65:
            record = self.rng.choice(list(self.records))
            keys = self.records[record]
            status, _, _ = self.send("D\\%d\\Y\\1\\%s" % (record, "\\".join(keys)))
            if status != 0:
                return fail("station %d delete %d status %d" % (self.number, record, status))
            del self.records[record]
            self.count("delete")
        elif choice < 0.80:
            record = self.rng.choice(list(self.records))
            k = self.rng.randrange(key_count)
            old = self.records[record][k]
            new = self.new_key(k + 1)
            status, _, _ = self.send("R\\%d\\%d\\1\\%s\\%s" % (k + 1, record, old, new))
            if status != 0:
                return fail("station %d replace status %d" % (self.number, status))
            self.records[record][k] = new
            self.count("replace")
        elif choice < 0.92:
            record = self.rng.choice(list(self.records))
            k = self.rng.randrange(key_count)
            key = self.records[record][k]
            status, got, found = self.send("G\\%d\\1\\%s" % (k + 1, key))
            if status != 0 or (unique and got != record & 0xFFFF) or found != key:
                fail("station %d G %s: %d %d %s" % (self.number, key, status, got, found))
            # Step on with A from the entry found; the next one sorts after it.
            status, _, after = self.send("A\\%d\\%d\\1\\%s" % (k + 1, record, key))
            if status == 0 and (after < key or (unique and after == key)):
                fail("station %d A after %s gave %s" % (self.number, key, after))
            self.count("search")
        else:
            k = self.rng.randrange(key_count) + 1
            command = "F\\%d\\1" % k if self.rng.random() < 0.5 else "G\\%d\\1\\P" % k
            status, _, previous = self.send(command)
            for _ in range(self.rng.randrange(1, 60)):
                if status != 0:
                    break
                status, _, key = self.send("N\\1")
                if status == 0 and (key < previous or (unique and key == previous)):
                    fail("station %d scan out of order: %s then %s" % (self.number, previous, key))
                previous = key
            if status not in (0, 12, 13, 15):
                fail("station %d scan status %d" % (self.number, status))
            self.count("scan")

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def run(self, until):
        try:
            while time.time() < until and not failures:
                self.step()
        except Exception as error:  # a dead process or a broken pipe
            fail(str(error))
        self.proc.stdin.close()
        self.proc.wait()


def check_while_running(places, until):
    # The check holds the index's lock while it reads: it must never see a
    # station's command half done.
    checks = 0
    while time.time() < until and not failures:
        place = places[checks % len(places)]
        check = subprocess.run(place.command("check", "STRESS.IDX"), cwd=place.directory,
                               capture_output=True, text=True)
        checks += 1
        if check.returncode != 0:
            fail("check while running: " + check.stdout.strip()[:500])
    print("checks while running:", checks)


def make_places():
    machines = os.environ.get("STRESS_MACHINES", "").split()
    if not machines:
        return [Place([], tempfile.mkdtemp(prefix="zeb-stress-"))]
    name = "stress-%d" % os.getpid()
    places = []
    for machine in machines:
        label, directory = machine.split(":", 1)
        places.append(Place([os.environ["STRESS_ON"], label], os.path.join(directory, name)))
    os.mkdir(places[0].directory)
    return places


def main():
    places = make_places()
    directory = places[0].directory
    subprocess.run(places[0].command("create", "STRESS.IDX", str(key_length), str(key_count)),
                   cwd=directory, check=True)
    stations = [Station(n + 1, places[n % len(places)]) for n in range(processes)]
    until = time.time() + seconds
    threads = [threading.Thread(target=s.run, args=(until,)) for s in stations]
    threads.append(threading.Thread(target=check_while_running, args=(places, until)))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    check = subprocess.run(places[0].command("check", "STRESS.IDX"), cwd=directory,
                           capture_output=True, text=True)
    print(check.stdout.strip())
    if check.returncode != 0:
        fail("check failed")
    expected = sorted((str(k + 1), keys[k], str(record))
                      for s in stations for record, keys in s.records.items()
                      for k in range(key_count))
    for place in places:
        dump = subprocess.run(place.command("dump", "STRESS.IDX"), cwd=place.directory,
                              capture_output=True, text=True)
        listed = sorted(tuple(line.split("\t")) for line in dump.stdout.splitlines())
        if listed != expected:
            fail("dump%s lists %d entries, the stations hold %d"
                 % (" on " + place.prefix[-1] if place.prefix else "", len(listed),
                    len(expected)))
    totals = {}
    for s in stations:
        for what, n in s.counts.items():
            totals[what] = totals.get(what, 0) + n
    print("stations %d, %ds, key length %d, %d keys: %s"
          % (processes, seconds, key_length, key_count, totals))
    if failures:
        print("the index is kept in", directory)
        return 1
    shutil.rmtree(directory)
    return 0


sys.exit(main())
