#!/usr/bin/env python3
"""Several stations on one index at once, for a bounded time.

Usage: tests/fuzz/stress.py BIN_DIR [SECONDS] [PROCESSES] [KEY_LENGTH] [KEYS] [--backups]

Makes a new index in a temporary directory, then runs PROCESSES copies of
`zeb-index run` on it (network mode 2), each fed commands by this script: inserts,
deletes, replaces, searches and scans over long keys with long shared prefixes, so
that nodes split and merge all the time. Each process keeps its own records and
checks every answer the kit gives about them, while `zeb-index check` runs over and
over beside them and must find nothing wrong. At the end the index must pass
`zeb-index check` and `zeb-index dump` must list exactly the keys the processes
hold. Exits 1 on any difference, keeping the index for a look.

With --backups the index is the daily transactions index of a new store, and each
change also writes the record's keys into its record of the data file, under the
data file's whole-file lock as the suite's writers take it: the lock, the index
command, the record, the lock let go. Beside the stations `zeb-backup` backs the
store up over and over. Every archive must verify and restore, and the restored
index must hold, for each station, the records it held after one of the changes
it was told were done (none missing before it, none after it), each record's keys
in its data record, and nothing else.

With STRESS_MACHINES="A:DIR_A B:DIR_B" and STRESS_ON=COMMAND (the two machines of
tests/multimachine/machines.sh: DIR_A and DIR_B are one shared directory as each
machine sees it, and "COMMAND A PROGRAM ARGS" runs PROGRAM on machine A) the index
lives in that directory and the stations take turns over the machines: station 1 on
the first, station 2 on the second, and so on; the checks while running alternate
too, and at the end every machine must list exactly the keys the stations hold.
With --backups as well, the backups are taken on the last machine.
"""
import fcntl
import hashlib
import os
import random
import struct
import shutil
import subprocess
import sys
import tempfile
import threading
import time

backups = "--backups" in sys.argv
if backups:
    sys.argv.remove("--backups")
bin_dir = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
processes = int(sys.argv[3]) if len(sys.argv) > 3 else 8
key_length = int(sys.argv[4]) if len(sys.argv) > 4 else 120
key_count = int(sys.argv[5]) if len(sys.argv) > 5 else 3
tool = os.path.join(bin_dir, "zeb-index")
backup_tool = os.path.join(bin_dir, "zeb-backup")
# The store's daily transactions file, its index, and the lock file of its record 0
# (the whole file), as the network layer names it.
index_name = "ZbTran.IDX" if backups else "STRESS.IDX"
data_name = "ZbTran.Dat"
data_lock = "CZBTRAN__DAT0000.lck"
record_length = 256
# Keys of 9 bytes or more are unique (key number, station, serial); shorter ones
# repeat, and equal keys come in record-number order.
unique = key_length >= 9
failures = []
lock = threading.Lock()


def fail(text):
    with lock:
        failures.append(text)
        print("FAIL", text, flush=True)


def record_sum(record, keys):
    """A record and its keys as a number; a station's records add up to their sum."""
    digest = hashlib.blake2b(repr((record, list(keys))).encode(), digest_size=8).digest()
    return int.from_bytes(digest, "little")


class Place:
    """Where a station runs: a command prefix (the machine) and the index's directory
    as that machine sees it."""

    def __init__(self, prefix, directory):
        self.prefix = prefix
        self.directory = directory

    def command(self, *args):
        return self.prefix + [tool] + [os.path.join(self.directory, a) if a == index_name else a
                                       for a in args]


class Station:
    def __init__(self, number, place):
        directory = place.directory
        self.number = number
        self.rng = random.Random(number * 7919)
        self.records = {}  # record number -> list of keys, one per key number
        self.serial = 0
        self.counts = {}
        self.proc = subprocess.Popen(place.command("run", index_name), cwd=directory,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        # The sums of the records held after each change the station was told was
        # done, from none at all on (store_sum).
        self.sum = 0
        self.sums = {0}
        if backups:
            self.data = os.open(os.path.join(directory, data_name), os.O_RDWR)
            self.lock = os.open(os.path.join(directory, ".locks", data_lock),
                                os.O_RDWR | os.O_CREAT, 0o660)

    # The stations are threads of one process: open file description locks keep
    # them apart from each other as well as from other processes.
    def lock_data(self, kind):
        if backups:
            fcntl.fcntl(self.lock, fcntl.F_OFD_SETLKW, struct.pack("hhqqi4x", kind, 0, 0, 0, 0))

    def change(self, command, record_after):
        """Sends a change under the data file's lock; record_after(status, record)
        gives the record and its keys to write (None: nothing to write)."""
        self.lock_data(fcntl.F_WRLCK)
        try:
            status, record, key = self.send(command)
            written = record_after(status, record) if status == 0 else None
            if backups and written is not None:
                number, keys = written
                data = "\\".join(keys).encode() if keys else b""
                os.pwrite(self.data, data.ljust(record_length, b"\0"),
                          (number - 1) * record_length)
        finally:
            self.lock_data(fcntl.F_UNLCK)
        return status, record, key

    def noted(self, removed=None, added=None):
        if removed is not None:
            self.sum -= record_sum(*removed)
        if added is not None:
            self.sum += record_sum(*added)
        self.sum %= 1 << 64
        self.sums.add(self.sum)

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
            status, record, _ = self.change("I\\1\\" + "\\".join(keys),
                                            lambda status, record: (record, keys))
            if status != 0:
                return fail("station %d insert status %d" % (self.number, status))
            if record in self.records:
                return fail("station %d got record %d twice" % (self.number, record))
            self.records[record] = keys
            self.noted(added=(record, keys))
            self.count("insert")
        elif choice < 0.65:
            record = self.rng.choice(list(self.records))
            keys = self.records[record]
            status, _, _ = self.change("D\\%d\\Y\\1\\%s" % (record, "\\".join(keys)),
                                       lambda status, _: (record, None))
            if status != 0:
                return fail("station %d delete %d status %d" % (self.number, record, status))
            del self.records[record]
            self.noted(removed=(record, keys))
            self.count("delete")
        elif choice < 0.80:
            record = self.rng.choice(list(self.records))
            k = self.rng.randrange(key_count)
            old = self.records[record][k]
            new = self.new_key(k + 1)
            before = list(self.records[record])
            after = before[:k] + [new] + before[k + 1:]
            status, _, _ = self.change("R\\%d\\%d\\1\\%s\\%s" % (k + 1, record, old, new),
                                       lambda status, _: (record, after))
            if status != 0:
                return fail("station %d replace status %d" % (self.number, status))
            self.records[record] = after
            self.noted(removed=(record, before), added=(record, after))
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
        check = subprocess.run(place.command("check", index_name), cwd=place.directory,
                               capture_output=True, text=True)
        checks += 1
        if check.returncode != 0:
            fail("check while running (exit %d): %s" %
                 (check.returncode, (check.stdout + check.stderr).strip()[:500]))
    print("checks while running:", checks)


def make_store(directory):
    """A new store whose daily transactions index is made afresh for the stations."""
    store = os.path.join(directory, "store")
    subprocess.run([os.path.join(bin_dir, "zeb-setup"), store], input="MANAGER\nOWNER\n",
                   capture_output=True, text=True, check=True)
    for name in ("ZbTran.IDX", "ZbTran.MAP"):
        os.remove(os.path.join(store, name))
    os.makedirs(os.path.join(store, ".locks"), exist_ok=True)
    return store


def back_up_while_running(place, archives, until):
    """Backs the store up over and over, on the machine of place."""
    number = 0
    while time.time() < until and not failures:
        path = os.path.join(os.path.dirname(place.directory), "backup-%03d.tar.zst" % number)
        number += 1
        taken = subprocess.run(place.prefix + [backup_tool, place.directory, path],
                               capture_output=True, text=True)
        if taken.returncode != 0:
            fail("backup while running: " + (taken.stdout + taken.stderr).strip()[:500])
            continue
        archives.append(path)
        time.sleep(0.3)


def check_restored(archive, stations):
    """The archive verifies and restores; the restored index and data file hold,
    for every station, its records after one of the changes it was told of."""
    verified = subprocess.run([backup_tool, "--verify", archive], capture_output=True, text=True)
    if verified.returncode != 0:
        return fail("verify %s: %s" % (archive, verified.stderr.strip()[:500]))
    restored = archive + ".restored"
    done = subprocess.run([backup_tool, "--restore", archive, restored], capture_output=True,
                          text=True)
    if done.returncode != 0:
        return fail("restore %s: %s" % (archive, done.stderr.strip()[:500]))
    dump = subprocess.run([tool, "dump", index_name], cwd=restored, capture_output=True, text=True)
    if dump.returncode != 0:
        return fail("dump of %s restored: %s" % (archive, dump.stderr.strip()))
    records = {}
    for line in dump.stdout.splitlines():
        key_number, key, record = line.split("\t")
        records.setdefault(int(record), [None] * key_count)[int(key_number) - 1] = key
    with open(os.path.join(restored, data_name), "rb") as data_file:
        data = data_file.read()
    sums = {s.number: 0 for s in stations}
    for record, keys in records.items():
        if None in keys:
            return fail("%s: record %d lacks a key: %s" % (archive, record, keys))
        stored = data[(record - 1) * record_length:record * record_length].rstrip(b"\0")
        if stored != "\\".join(keys).encode():
            return fail("%s: record %d holds %r in the data file, the index says %s"
                        % (archive, record, stored[:80], keys))
        station = int(keys[0].lstrip("P")[1:3])
        if station not in sums:
            return fail("%s: record %d belongs to no station: %s" % (archive, record, keys))
        sums[station] = (sums[station] + record_sum(record, keys)) % (1 << 64)
    for s in stations:
        if sums[s.number] not in s.sums:
            fail("%s: station %d's records are in no state it was told of" % (archive, s.number))
    shutil.rmtree(restored)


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
    store = make_store(directory) if backups else directory
    if store != directory:
        for place in places:
            place.directory = os.path.join(place.directory, os.path.relpath(store, directory))
    subprocess.run(places[0].command("create", index_name, str(key_length), str(key_count)),
                   cwd=store, check=True)
    stations = [Station(n + 1, places[n % len(places)]) for n in range(processes)]
    until = time.time() + seconds
    archives = []
    threads = [threading.Thread(target=s.run, args=(until,)) for s in stations]
    threads.append(threading.Thread(target=check_while_running, args=(places, until)))
    if backups:
        # On the last machine, while the first made the store.
        threads.append(threading.Thread(target=back_up_while_running,
                                        args=(places[-1], archives, until)))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    check = subprocess.run(places[0].command("check", index_name), cwd=store,
                           capture_output=True, text=True)
    print(check.stdout.strip())
    if check.returncode != 0:
        fail("check failed")
    expected = sorted((str(k + 1), keys[k], str(record))
                      for s in stations for record, keys in s.records.items()
                      for k in range(key_count))
    for place in places:
        dump = subprocess.run(place.command("dump", index_name), cwd=place.directory,
                              capture_output=True, text=True)
        listed = sorted(tuple(line.split("\t")) for line in dump.stdout.splitlines())
        if listed != expected:
            fail("dump%s lists %d entries, the stations hold %d"
                 % (" on " + place.prefix[-1] if place.prefix else "", len(listed),
                    len(expected)))
    for archive in archives:
        check_restored(archive, stations)
    if backups:
        print("backups taken while running, each verified and restored:", len(archives))
        if not archives:
            fail("no backup was taken while the stations ran")
    totals = {}
    for s in stations:
        for what, n in s.counts.items():
            totals[what] = totals.get(what, 0) + n
    print("stations %d, %ds, key length %d, %d keys: %s"
          % (processes, seconds, key_length, key_count, totals))
    if failures:
        print("the index is kept in", store)
        return 1
    shutil.rmtree(directory)
    return 0


sys.exit(main())
