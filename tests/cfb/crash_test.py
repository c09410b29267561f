#!/usr/bin/python3
"""Kills a process that keeps changing and committing a compound file at random moments, and checks
after each kill that the file holds exactly the state of its last commit or of the one in flight
(the next writer checks the file before it starts, so each kill costs one process).

    crash_test.py CFB_STRESS WORKDIR [KILLS] [SEED]
"""
import os
import random
import signal
import subprocess
import sys
import time


def state_of(line):
    if not line.startswith("state "):
        return None
    return int(line.split()[1])


def finish(child):
    """Waits for a killed or ending child and gives its whole output. Everything goes through the
    same buffered readers that readline() used: communicate() reads the pipes underneath them and
    would miss what they had already taken in."""
    out = child.stdout.read()
    err = child.stderr.read()
    child.wait()
    return out, err


def main():
    helper, workdir = sys.argv[1], sys.argv[2]
    kills = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 8)
    os.makedirs(workdir, exist_ok=True)
    path = os.path.join(workdir, "crash.tdb")
    subprocess.run([helper, "crash-init", path], check=True)
    last = 0
    started = time.monotonic()
    in_commit = 0
    for k in range(kills + 1):
        child = subprocess.Popen([helper, "crash-child", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        state = state_of(child.stdout.readline())
        if state is None or state not in (last, last + 1):
            child.kill()
            _, err = finish(child)
            print(f"kill {k}: after commit {last} the file holds {state}:\n{err}")
            return 1
        if state == last + 1:
            in_commit += 1  # killed after the header was written, before the commit returned
        last = state
        if child.stdout.readline().strip() != "ready":
            child.kill()
            _, err = finish(child)
            print(f"kill {k}: the writer did not start:\n{err}")
            return 1
        if k == kills:
            child.kill()
            finish(child)
            break
        time.sleep(rng.uniform(0.0, 0.15))
        child.send_signal(signal.SIGKILL)
        out, err = finish(child)
        if child.returncode != -signal.SIGKILL:
            print(f"kill {k}: the writer stopped by itself ({child.returncode}):\n{err}")
            return 1
        printed = [int(line) for line in out.split()]
        if printed:
            if printed[0] != last + 1 or printed != list(range(printed[0], printed[-1] + 1)):
                print(f"kill {k}: commits out of sequence: {printed}")
                return 1
            last = printed[-1]
    print(f"{kills} kills, {last} commits ({in_commit} found already done after their kill), "
          f"every state whole ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
