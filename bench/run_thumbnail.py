#!/usr/bin/env python3
"""Thumbnail path and full-size decode against the floor and peers, measured in one run.

    bench/run_thumbnail.py [--build build/release] [--files 40] [--rounds 5]

1. Thumbnail path: our pipeline (bench/thumb_pipeline: reduced load, scale to the 72 x 54 box,
   quality-60 JPEG in memory, write) over a folder of generated 4000 x 3000 photo-like JPEGs,
   against the libjpeg-turbo floor program (jpeg_floor -p: 1/8 decode, box reduction, encode,
   write) and vipsthumbnail with one thread, all as whole processes, in turn, several rounds.
   Goals: at most 1.15 x the floor, and below vipsthumbnail.
2. Full-size decode of a 24-megapixel JPEG: our full load (fastest of 5 in-process) against
   djpeg writing to /dev/null (fastest of 5 processes). Goal: at most 1.2 x djpeg.

Needs Debian's libjpeg-turbo-progs (djpeg) and libvips-tools (vipsthumbnail); the photos and the
floor program come from the release build (bench/make_photos, bench/jpeg_floor).
Prints medians and ratios; the figures vary by some 7 % between runs.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from corpus import corpus, limit_jpeg  # noqa: E402


def timed(cmd, env=None):
    t0 = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--files", type=int, default=40)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()

    pipeline = os.path.join(args.build, "bench", "thumb_pipeline")
    if not os.access(pipeline, os.X_OK):
        sys.exit(f"run_thumbnail.py: no {pipeline} (build the release tree first)")
    tmp = os.environ.get("BENCH_DIR", "/tmp")
    limit = limit_jpeg(args.build)

    # The same photo folder as the job benchmark, of which the first --files.
    files = corpus(args.build, os.path.join(tmp, "corvane8-jobs-corpus-200"), 200, "4000x3000")[:args.files]
    big = corpus(args.build, os.path.join(tmp, "corvane8-24mp-corpus"), 1, "6000x4000")[0]

    one_thread = dict(os.environ, VIPS_CONCURRENCY="1")
    times = {"ours": [], "floor": [], "vips": []}
    with tempfile.TemporaryDirectory() as out:
        for _ in range(args.rounds):
            times["ours"].append(timed([pipeline, "-o", out] + files))
            times["floor"].append(timed([limit, "-p", "-o", out] + files))
            times["vips"].append(timed(["vipsthumbnail", "-s", "72x54", "-o", out + "/%s.jpg[Q=60]"] + files,
                                       env=one_thread))
    per_file = {k: statistics.median(v) * 1e3 / len(files) for k, v in times.items()}
    print(f"thumbnail path, {len(files)} files of 4000x3000, median of {args.rounds} rounds:")
    for k in ("ours", "floor", "vips"):
        print(f"  {k:6s} {per_file[k]:7.2f} ms per file")
    print(f"  ours / floor = {per_file['ours'] / per_file['floor']:.3f}  (goal <= 1.15)")
    print(f"  ours / vipsthumbnail (1 thread) = {per_file['ours'] / per_file['vips']:.3f}  (goal < 1)")

    res = subprocess.run([pipeline, "--full", "-r", "5", big], check=True, capture_output=True, text=True)
    ours_full = float(res.stdout.split()[-2])
    djpeg = min(timed(["djpeg", "-outfile", "/dev/null", big]) for _ in range(5)) * 1e3
    print(f"full-size decode of {os.path.basename(big)} (6000x4000): ours {ours_full:.1f} ms, "
          f"djpeg {djpeg:.1f} ms, ratio {ours_full / djpeg:.3f}  (goal <= 1.2)")


if __name__ == "__main__":
    main()
