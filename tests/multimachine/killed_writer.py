#!/usr/bin/env python3
"""A station on machine A killed in the middle of its changes, the index rolled back
by the next command of a station on machine B.

Usage: killed_writer.py BIN_DIR ROUNDS   (inside tests/multimachine/machines.sh)

Each round starts `zeb-index run` on A (flushes off: what it wrote stays in the
system's cache either way), gives it a batch of inserts and kills it a few
milliseconds after its first answer. The station on B then searches for a key of
the batch: that command finds the journal the killed one left (if it left one) and
rolls its change back first. The index must then pass `zeb-index check` on B, every
insert A answered must be there, and each of the rest wholly there or wholly gone.
At the end B's dump must list exactly the records so settled. Exits 1 on any
difference.
"""
import os
import random
import signal
import subprocess
import sys
import threading
import time

bin_dir = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
tool = os.path.join(bin_dir, "zeb-index")
on = os.environ["MM_ON"]
dir_a = os.path.join(os.environ["MM_A"], "killed")
dir_b = os.path.join(os.environ["MM_B"], "killed")
BATCH = 40


def on_machine(machine, *args, **kwargs):
    directory = dir_a if machine == "A" else dir_b
    command = [on, machine, tool] + [a.replace("KILL.IDX", os.path.join(directory, "KILL.IDX"))
                                     for a in args]
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            bufsize=1, **kwargs)


class Station:
    def __init__(self, machine, **kwargs):
        self.proc = on_machine(machine, "run", "KILL.IDX", **kwargs)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("zeb-index on B ended at %r" % command)
        return (line.rstrip("\n").split("\t") + ["", ""])[:3]

    def holds(self, key_number, key):
        status, _, found = self.send("G\\%d\\1\\%s" % (key_number, key))
        return status == "0" and found == key


def main():
    os.mkdir(dir_a)
    subprocess.run([on, "A", tool, "create", os.path.join(dir_a, "KILL.IDX"), "12", "2"],
                   check=True)
    rng = random.Random(17)
    b = Station("B")
    kept = set()  # the serials of the records the index holds
    failures = []
    journals = 0
    for round_number in range(rounds):
        keys = ["%04d%04d" % (round_number, n) for n in range(BATCH)]
        env = dict(os.environ, ZEB_SYNC="off")
        writer = Station("A", env=env)
        answered = []

        def read_answers():
            for line in writer.proc.stdout:
                answered.append(line)

        reader = threading.Thread(target=read_answers)
        reader.start()
        for key in keys:
            writer.proc.stdin.write("I\\1\\A%s\\B%s\n" % (key, key))
        writer.proc.stdin.flush()
        deadline = time.time() + 10
        while not answered and time.time() < deadline and writer.proc.poll() is None:
            time.sleep(0.0005)
        time.sleep(rng.uniform(0, 0.02))
        writer.proc.send_signal(signal.SIGKILL)
        writer.proc.wait()
        reader.join()
        try:
            writer.proc.stdin.close()
        except BrokenPipeError:
            pass
        if os.path.exists(os.path.join(dir_a, "KILL.JNL")):
            journals += 1
        # B's next command rolls back whatever A left half done.
        b.holds(1, "A" + keys[0])
        check = subprocess.run([on, "B", tool, "check", os.path.join(dir_b, "KILL.IDX")],
                               capture_output=True, text=True)
        if check.returncode != 0:
            failures.append("round %d: check on B: %s" % (round_number, check.stdout.strip()))
            break
        for n, key in enumerate(keys):
            first, second = b.holds(1, "A" + key), b.holds(2, "B" + key)
            if first != second:
                failures.append("round %d: %s half inserted" % (round_number, key))
            elif n < len(answered) and not first:
                failures.append("round %d: %s answered but gone" % (round_number, key))
            elif first:
                kept.add(key)
        if failures:
            break
    b.proc.stdin.close()
    b.proc.wait()
    dump = subprocess.run([on, "B", tool, "dump", os.path.join(dir_b, "KILL.IDX")],
                          capture_output=True, text=True)
    listed = sorted(line.split("\t")[1] for line in dump.stdout.splitlines())
    expected = sorted(["A" + k for k in kept] + ["B" + k for k in kept])
    if not failures and listed != expected:
        failures.append("dump on B lists %d keys, %d expected" % (len(listed), len(expected)))
    print("killed writer on A, %d rounds: a journal left in %d, rolled back from B; %d records "
          "kept" % (rounds, journals, len(kept)))
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


sys.exit(main())
