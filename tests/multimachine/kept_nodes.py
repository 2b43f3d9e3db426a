#!/usr/bin/env python3
"""What a station keeps between commands on a network store, against the changes of
another machine.

Usage: kept_nodes.py BIN_DIR ROUNDS   (inside tests/multimachine/machines.sh)

A station on machine A (`zeb-index run`, one process throughout) searches an index
that a station on machine B changes. Each round A looks up keys it has looked up
before, B then inserts one key and deletes another, and A's very next commands must
find the new key and miss the deleted one, while its lookups between B's changes
must not read the tree again: they read the index's change counter and little else
(A's read calls, from /proc, stay under 3 a lookup, its standard input included;
reading from the root takes 5 or more). Then A makes a run of searches under one kept
lock, as the account summary does, for RUN_SECONDS: B's insert meanwhile must get in
during the run (A's run lets the lock go for a writer that waits), and A's searches
must find the new key before the run ends. Exits 1 on any difference.
"""
import os
import random
import subprocess
import sys
import time

bin_dir = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
tool = os.path.join(bin_dir, "zeb-index")
on = os.environ["MM_ON"]
LOOKUPS = 40
MOST_READS = 3.0
RUN_SECONDS = 20


class Station:
    def __init__(self, machine, directory):
        self.proc = subprocess.Popen([on, machine, tool, "run", os.path.join(directory, "KEPT.IDX")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     bufsize=1)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("zeb-index ended at %r" % command)
        return (line.rstrip("\n").split("\t") + ["", ""])[:3]

    def holds(self, key):
        status, _, found = self.send("G\\1\\1\\%s" % key)
        return status == "0" and found == key

    def reads(self):
        with open("/proc/%d/io" % self.proc.pid) as io:
            for line in io:
                if line.startswith("syscr:"):
                    return int(line.split()[1])
        return 0

    def end(self):
        self.proc.stdin.close()
        self.proc.wait()


def main():
    dir_a = os.path.join(os.environ["MM_A"], "kept")
    dir_b = os.path.join(os.environ["MM_B"], "kept")
    os.mkdir(dir_a)
    subprocess.run([on, "A", tool, "create", os.path.join(dir_a, "KEPT.IDX"), "10", "1"],
                   check=True)
    a = Station("A", dir_a)
    b = Station("B", dir_b)
    rng = random.Random(7)
    keys = []
    records = {}
    for n in range(400):
        key = "K%09d" % n
        status, record, _ = b.send("I\\1\\" + key)
        if status != "0":
            print("FAIL: B's insert of %s: status %s" % (key, status))
            return 1
        keys.append(key)
        records[key] = record
    worst = 0.0
    for r in range(rounds):
        looked = rng.sample(keys, LOOKUPS)
        for key in looked:  # once, so that A holds their nodes
            a.holds(key)
        before = a.reads()
        for key in looked:
            if not a.holds(key):
                print("FAIL: round %d: A misses %s" % (r, key))
                return 1
        worst = max(worst, (a.reads() - before) / LOOKUPS)
        new = "N%09d" % r
        gone = keys.pop(rng.randrange(len(keys)))
        status, record, _ = b.send("I\\1\\" + new)
        deleted, _, _ = b.send("D\\%s\\Y\\1\\%s" % (records[gone], gone))
        if status != "0" or deleted != "0":
            print("FAIL: round %d: B's insert %s, delete %s" % (r, status, deleted))
            return 1
        keys.append(new)
        records[new] = record
        if not a.holds(new) or a.holds(gone):
            print("FAIL: round %d: A's next commands after B's change do not see it" % r)
            return 1
    a.end()
    run = subprocess.Popen([on, "A", os.path.join(bin_dir, "mm_search_run"),
                            os.path.join(dir_a, "KEPT.IDX"), str(RUN_SECONDS), "RUNKEY0000"],
                           stdout=subprocess.PIPE, text=True)
    if run.stdout.readline().strip() != "running":
        print("FAIL: the run of searches on A did not start")
        return 1
    start = time.time()
    status, _, _ = b.send("I\\1\\RUNKEY0000")
    waited = time.time() - start
    output = run.communicate()[0]
    b.end()
    found = [line for line in output.splitlines() if line.startswith("found ")]
    if status != "0" or not found:
        print("FAIL: B's insert during A's run of searches: status %s, A: %s" % (status, output))
        return 1
    run_seen = ("a run of searches on A let B's insert in after %.3f s and found it %s s into "
                "the run of %d s" % (waited, found[0].split()[1], RUN_SECONDS))
    if worst >= MOST_READS:
        print("FAIL: A's lookups between B's changes made up to %.1f read calls each" % worst)
        return 1
    print("changes made on B seen by A's next command, %d rounds; A's lookups between them "
          "kept their nodes (at most %.1f read calls a lookup); %s" % (rounds, worst, run_seen))
    return 0


sys.exit(main())
