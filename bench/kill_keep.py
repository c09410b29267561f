#!/usr/bin/env python3
"""What a headless thumbnail job keeps when it is killed, and what keeping it costs.

    bench/kill_keep.py [--build build/release] [--files 3000] [--size 640x480] [--trials 8]
                       [--pairs 5]

The job is bench/make_thumbs_job: `corvane8 --make-thumbs` in thread mode 1 with a line "made N"
after each file. On a folder of generated photos, with an empty cache each time:

Kill and keep: the job is killed (SIGKILL) at a random moment between 10 % and 90 % of a whole
job's time; the thumbnails it had made are its last "made N"; those it kept are the listing less
what a second job then stores ("K thumbnails stored in ..."). Goal: at least 95 % kept in every
trial. Two trials of the job without its steady commits show what it kept before.

Cost: the cold job with and without its steady commits (--no-periodic-commit), in pairs run in
turn; the ratio of each pair's wall times, the median printed. Goal: at most 1.03.

Every figure is printed with the machine's load (1, 5, 15 minutes) when it was taken.
"""
import argparse
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


class Bench:
    def __init__(self, job, folder, files, work):
        self.job = job
        self.folder = folder
        self.files = files
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                        XDG_CACHE_HOME=os.path.join(work, "cache"), HOME=work,
                        QT_QPA_PLATFORM="offscreen")
        self.cache_dir = os.path.join(work, "cache")

    def cold(self):
        shutil.rmtree(self.cache_dir, ignore_errors=True)

    def run(self, *extra):
        """A whole job; its wall time and what it printed."""
        t0 = time.perf_counter()
        p = subprocess.run([self.job, self.folder, *extra], env=self.env, capture_output=True,
                           text=True)
        wall = time.perf_counter() - t0
        if p.returncode != 0:
            sys.exit(f"the job failed ({p.returncode}): {p.stdout[-400:]} {p.stderr[-400:]}")
        return wall, p.stdout

    def stored(self, out):
        m = re.search(r"^(\d+) thumbnails? stored in ", out, re.M)
        if not m:
            sys.exit(f"no stored count in: {out[-400:]}")
        return int(m.group(1))

    def kill_at(self, seconds, *extra):
        """Starts a job, kills it after `seconds`; the thumbnails it had made, and kept."""
        self.cold()
        p = subprocess.Popen([self.job, self.folder, "--progress", *extra], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        made = [0]

        def read():
            for line in p.stdout:
                if line.startswith("made "):
                    made[0] = int(line.split()[1])

        reader = threading.Thread(target=read)
        reader.start()
        time.sleep(seconds)
        p.send_signal(signal.SIGKILL)
        p.wait()
        reader.join()
        _, out = self.run()
        kept = self.files - self.stored(out)
        return made[0], kept


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--files", type=int, default=3000)
    ap.add_argument("--size", default="640x480")
    ap.add_argument("--trials", type=int, default=8)
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    job = os.path.join(args.build, "bench", "make_thumbs_job")
    photos = os.path.join(args.build, "bench", "make_photos")
    for p in (job, photos):
        if not os.access(p, os.X_OK):
            sys.exit(f"missing {p}: build the release flavour (scripts/build.sh release)")

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="kill_keep.")
    try:
        folder = os.path.join(work, "photos")
        subprocess.run([photos, folder, str(args.files), args.size], check=True,
                       stderr=subprocess.DEVNULL)
        bench = Bench(job, folder, args.files, work)

        bench.cold()
        whole, out = bench.run()
        if bench.stored(out) != args.files:
            sys.exit(f"a whole job stored {bench.stored(out)} of {args.files}: {out[-400:]}")
        print(f"whole cold job: {args.files} photos {args.size} in {whole:.2f} s ({load()})")

        print("kill and keep (made = thumbnails the job had made when killed):")
        worst = 1.0
        for trial in range(args.trials):
            at = rng.uniform(0.1, 0.9) * whole
            made, kept = bench.kill_at(at)
            share = kept / made if made else 1.0
            worst = min(worst, share)
            print(f"  killed at {at:5.2f} s: made {made:5d}, kept {kept:5d} = {100 * share:5.1f} %"
                  f" ({load()})")
        print(f"  worst trial kept {100 * worst:.1f} % of what was made (goal >= 95 %)")
        for trial in range(2):
            at = rng.uniform(0.3, 0.9) * whole
            made, kept = bench.kill_at(at, "--no-periodic-commit")
            print(f"  without steady commits, killed at {at:5.2f} s: made {made:5d}, kept {kept:5d}"
                  f" ({load()})")

        print("cold job, steady commits against none (pairs run in turn):")
        ratios = []
        for pair in range(args.pairs):
            bench.cold()
            with_commits, _ = bench.run()
            bench.cold()
            without, _ = bench.run("--no-periodic-commit")
            ratios.append(with_commits / without)
            print(f"  pair {pair + 1}: {with_commits:.2f} s / {without:.2f} s = "
                  f"{with_commits / without:.3f} ({load()})")
        print(f"  median ratio {statistics.median(ratios):.3f} (goal <= 1.03) ({load()})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
