#!/usr/bin/env python3
"""The thumbnail job of a whole folder against peers and floors, measured in one run.

    bench/run_make_thumbs.py [--build build/release] [--files 200] [--rounds 3] [--warm-files 10000]

Cold: a folder of generated 4000 x 3000 photo-like JPEGs (quality 90) with an empty cache, made by
`corvane8 --make-thumbs` in thread mode 1, against, in turn over the same files:
  vipsthumbnail -s 72x54 (default threading);
  GraphicsMagick `gm mogrify -size 144x108 -thumbnail 72x54` as two processes over halves;
  the floor: two processes of jpeg_floor -p (1/8 decode, box reduction, quality-60 encode) over halves.
Goals: faster than the two GraphicsMagick processes, at least 0.9 x the floor.

Warm: the same folder, and a folder of small photos (--warm-files), with every thumbnail cached:
the job against reading the folder's thumbnails from the cache file alone (thumb_pipeline
--read-cache). Goal: at most 3 x. The peak memory of the large warm job is printed beside that of
a 10-file job.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from corpus import corpus, limit_jpeg  # noqa: E402


def timed(cmds, env=None, cwd=None):
    """Runs the commands side by side; the wall time of the whole."""
    t0 = time.perf_counter()
    procs = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, cwd=cwd)
             for c in cmds]
    for p in procs:
        _, err = p.communicate()
        if p.returncode != 0:
            sys.exit(f"failed: {' '.join(p.args[:3])}...: {err.decode(errors='replace')[-500:]}")
    return time.perf_counter() - t0


def halves(files):
    mid = len(files) // 2
    return files[:mid], files[mid:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--warm-files", type=int, default=10000)
    args = ap.parse_args()

    exe = os.path.join(args.build, "corvane8")
    pipeline = os.path.join(args.build, "bench", "thumb_pipeline")
    for p in (exe, pipeline):
        if not os.access(p, os.X_OK):
            sys.exit(f"run_make_thumbs.py: no {p} (build the release tree first)")
    tmp = os.environ.get("BENCH_DIR", "/tmp")
    limit = limit_jpeg(args.build)

    folder = os.path.join(tmp, f"corvane8-jobs-corpus-{args.files}")
    files = corpus(args.build, folder, args.files, "4000x3000")
    work = tempfile.mkdtemp(prefix="corvane8-bench-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"), QT_QPA_PLATFORM="offscreen")
    cache_dir = os.path.join(work, "cache", "Corvane8")
    cache_file = os.path.join(cache_dir, "PXM70.TDB")
    out = os.path.join(work, "out")
    os.makedirs(out)
    a, b = halves(files)

    rates = {"corvane8": [], "vipsthumbnail": [], "gm x2": [], "floor x2": []}
    for _ in range(args.rounds):
        if os.path.exists(cache_file):
            os.remove(cache_file)
        rates["corvane8"].append(len(files) / timed([[exe, "--make-thumbs", folder]], env))
        rates["vipsthumbnail"].append(len(files) / timed([["vipsthumbnail", "-s", "72x54", "-o", out + "/%s.jpg[Q=60]"] + files]))
        # gm puts the path it was given under the output folder: give it names relative to the folder.
        gm = ["gm", "mogrify", "-output-directory", out, "-size", "144x108", "-thumbnail", "72x54"]
        rel = lambda names: [os.path.basename(f) for f in names]
        rates["gm x2"].append(len(files) / timed([gm + rel(a), gm + rel(b)], cwd=folder))
        rates["floor x2"].append(len(files) / timed([[limit, "-p", "-o", out] + a, [limit, "-p", "-o", out] + b]))
    med = {k: statistics.median(v) for k, v in rates.items()}
    print(f"cold, {len(files)} files of 4000x3000, thumbnails per second (median of {args.rounds}):")
    for k, v in med.items():
        print(f"  {k:14s} {v:7.1f}")
    print(f"  corvane8 / gm x2 = {med['corvane8'] / med['gm x2']:.2f}  (goal > 1)")
    print(f"  corvane8 / floor x2 = {med['corvane8'] / med['floor x2']:.2f}  (goal >= 0.9)")
    print(f"  corvane8 / vipsthumbnail = {med['corvane8'] / med['vipsthumbnail']:.2f}")

    def warm(folder, label):
        timed([[exe, "--make-thumbs", folder]], env)  # fills the cache (or finds it full)
        job, floor = [], []
        for _ in range(args.rounds):
            job.append(timed([[exe, "--make-thumbs", folder]], env))
            floor.append(timed([[pipeline, "--read-cache", cache_dir, folder]], env))
        j, f = statistics.median(job), statistics.median(floor)
        print(f"warm, {label}: job {j * 1e3:.0f} ms, reading the cache alone {f * 1e3:.0f} ms, "
              f"ratio {j / f:.2f}  (goal <= 3)")

    warm(folder, f"{len(files)} photos")
    small = os.path.join(tmp, f"corvane8-jobs-small-{args.warm_files}")
    small_files = corpus(args.build, small, args.warm_files, "160x120")
    warm(small, f"{len(small_files)} small photos")

    # Memory: peak RSS of the large warm job against a job of 10 files.
    few = os.path.join(work, "few")
    os.makedirs(few)
    for f in small_files[:10]:
        shutil.copy(f, few)
    def peak_of(folder):
        r = subprocess.run(["/usr/bin/time", "-f", "%M", exe, "--make-thumbs", folder], env=env,
                           capture_output=True, text=True, check=True)
        return int(r.stderr.strip().splitlines()[-1])
    print(f"peak memory: {len(small_files)}-file job {peak_of(small) / 1024:.1f} MB, "
          f"10-file job {peak_of(few) / 1024:.1f} MB (goal: difference < 60 MB)")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
