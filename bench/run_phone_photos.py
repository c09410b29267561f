#!/usr/bin/env python3
"""Phone and camera photos: embedded thumbnails, HEIC and AVIF thumbnails, and preview decodes of
the newer formats, each against a floor or a peer measured in the same run.

    bench/run_phone_photos.py [--build build/release] [--files 200] [--phone-files 100] [--rounds 3]
                              [--pipeline] [--only camera,phone,preview]

The thumbnails are made by the whole program: `corvane8 --make-thumbs FOLDER` (thread mode 1, its
look-ahead pool on every core, into an empty cache file), timed as one process from start to exit.
With --pipeline they are made by thumb_pipeline instead (load reduced, scale to the 72 x 54 box,
encode, write) as two processes over halves of the files, as the floor runs: the cost of the
imaging path alone, without the listing, the cache file and the job around it.
1. Camera folder: --files 4000 x 3000 JPEGs (the shared generator) carrying a 160 x 120 EXIF
   thumbnail (exiftool). The thumbnail path with UseEmbeddedThumbs on, and off, against two
   processes of jpeg_floor -p over halves (1/8 decode). Goals: on >= 10 x the floor, off >= 0.9 x.
2. Phone folders: --phone-files 4032 x 3024 HEIC files (heif-enc, with a 320-pixel thumbnail item as
   phones write them) and AVIF files (avifenc, none), a few distinct pictures under many names.
   The thumbnail path against heif-thumbnailer (two processes side by side, one per file) and
   vipsthumbnail over the same files. Goal: faster than each.
3. Preview decode of one 12-megapixel HEIC, AVIF, WebP and JPEG XL file (thumb_pipeline --full,
   the fastest of --rounds) against the format's own decoder program writing nowhere or to raw
   frames in memory (heif-convert to .y4m, avifdec -j all to .y4m, dwebp without output, djxl to
   .ppm), fastest of --rounds processes. Goal: at most 1.1 x.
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
from corpus import corpus, limit_jpeg, tool  # noqa: E402


def timed(cmds, env=None):
    t0 = time.perf_counter()
    procs = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env) for c in cmds]
    for p in procs:
        _, err = p.communicate()
        if p.returncode != 0:
            sys.exit(f"failed: {' '.join(p.args[:3])}...: {err.decode(errors='replace')[-500:]}")
    return time.perf_counter() - t0


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def hive(config_home, cache_dir, embedded):
    """Settings with the thumbnail engine's values as they default, UseEmbeddedThumbs as asked."""
    folder = os.path.join(config_home, "Corvane8")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "user.reg"), "w", newline="\r\n") as f:
        f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane8\\ThumbEngine]\n"
                '"ThreadMode"=dword:00000001\n"CacheThumbs"=dword:00000001\n'
                f'"CacheThumbsDir"="{cache_dir}"\n"ShowCaption"=dword:00000001\n'
                '"ThumbQuality"=dword:0000003c\n'
                f'"UseEmbeddedThumbs"=dword:0000000{1 if embedded else 0}\n\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--phone-files", type=int, default=100)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--pipeline", action="store_true")
    ap.add_argument("--only", default="camera,phone,preview")
    args = ap.parse_args()
    exe = os.path.join(args.build, "corvane8")
    pipeline = tool(args.build, "thumb_pipeline")
    parts = set(args.only.split(","))
    if not args.pipeline and not os.access(exe, os.X_OK):
        sys.exit(f"no {exe} (build the release tree first: scripts/build.sh release)")
    floor = limit_jpeg(args.build)
    tmp = os.environ.get("BENCH_DIR", "/tmp")
    work = tempfile.mkdtemp(prefix="corvane8-phone-")
    cache_dir = os.path.join(work, "cache")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "xdg-cache"), QT_QPA_PLATFORM="offscreen")
    cache_file = os.path.join(cache_dir, "PXM70.TDB")
    os.makedirs(cache_dir)

    thumbs_out = os.path.join(work, "thumbs")
    os.makedirs(thumbs_out)

    def cold_job(folder, embedded):
        if args.pipeline:
            names = sorted(os.path.join(folder, f) for f in os.listdir(folder))
            half = len(names) // 2
            opt = ["--embedded"] if embedded else []
            return timed([[pipeline, "-o", thumbs_out] + opt + names[:half],
                          [pipeline, "-o", thumbs_out] + opt + names[half:]])
        hive(env["XDG_CONFIG_HOME"], cache_dir, embedded)
        if os.path.exists(cache_file):
            os.remove(cache_file)
        return timed([[exe, "--make-thumbs", folder]], env)

    out = os.path.join(work, "out")
    os.makedirs(out)
    big = os.path.join(tmp, "corvane8-phone-src")
    src = corpus(args.build, big, 4, "4032x3024")
    # 1. Camera folder.
    if "camera" in parts:
        folder = os.path.join(tmp, f"corvane8-camera-{args.files}")
        if not os.path.exists(folder + ".exif"):
            files = corpus(args.build, folder, args.files, "4000x3000")
            thumb = os.path.join(work, "t.jpg")
            run(["djpeg", "-scale", "1/8", "-outfile", os.path.join(work, "t.ppm"), files[0]])
            run(["convert", os.path.join(work, "t.ppm"), "-resize", "160x120!", "-quality", "90", thumb])
            run(["exiftool", "-q", "-overwrite_original", f"-ThumbnailImage<={thumb}", folder])
            open(folder + ".exif", "w").close()
        files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".jpg"))
        for f in os.listdir(folder):  # exiftool's backups, if any
            if not f.endswith(".jpg"):
                os.remove(os.path.join(folder, f))
        mid = len(files) // 2
        on, off, fl = [], [], []
        for _ in range(args.rounds):
            on.append(len(files) / cold_job(folder, True))
            off.append(len(files) / cold_job(folder, False))
            fl.append(len(files) / timed([[floor, "-p", "-o", out] + files[:mid], [floor, "-p", "-o", out] + files[mid:]]))
        on, off, fl = statistics.median(on), statistics.median(off), statistics.median(fl)
        print(f"camera folder, {len(files)} JPEGs 4000x3000 with 160x120 EXIF thumbnails, per second:")
        print(f"  embedded on {on:.1f}, off {off:.1f}, floor x2 {fl:.1f}")
        print(f"  on / floor = {on / fl:.2f} (goal >= 10), off / floor = {off / fl:.2f} (goal >= 0.9)")

    # 2. Phone folders.
    if "phone" in parts:
        for kind in ("heic", "avif"):
            pf = os.path.join(tmp, f"corvane8-phone-{kind}-{args.phone_files}")
            if not os.path.exists(pf + ".complete"):
                shutil.rmtree(pf, ignore_errors=True)
                os.makedirs(pf)
                made = []
                for i, f in enumerate(src):
                    target = os.path.join(pf, f"base{i}.{kind}")
                    if kind == "heic":
                        run(["heif-enc", "-q", "60", "-t", "320", f, "-o", target])
                    else:
                        png = os.path.join(work, f"src{i}.png")
                        run(["convert", f, png])
                        run(["avifenc", "-s", "8", "-j", "all", png, target])
                    made.append(target)
                for n in range(args.phone_files):
                    shutil.copy(made[n % len(made)], os.path.join(pf, f"IMG_{n:04d}.{kind}"))
                for m in made:
                    os.remove(m)
                open(pf + ".complete", "w").close()
            pfiles = sorted(os.path.join(pf, f) for f in os.listdir(pf))
            half = len(pfiles) // 2
            ours, ht, vt = [], [], []
            for _ in range(args.rounds):
                ours.append(cold_job(pf, True))
                ht.append(timed([["sh", "-c", 'o=$1; shift; for f; do heif-thumbnailer -s 72 "$f" "$o" || exit 1; done',
                                  "x", os.path.join(out, f"ht{k}.png")] + part
                                 for k, part in enumerate((pfiles[:half], pfiles[half:]))]))
                vt.append(timed([["vipsthumbnail", "-s", "72x54", "-o", out + "/%s.jpg[Q=60]"] + pfiles]))
            o, h, v = statistics.median(ours), statistics.median(ht), statistics.median(vt)
            print(f"{kind}: {len(pfiles)} files 4032x3024: ours {o:.2f} s, heif-thumbnailer x2 {h:.2f} s, "
                  f"vipsthumbnail {v:.2f} s; speed against them {h / o:.2f} and {v / o:.2f} (goal > 1)")

    # 3. Preview decodes.
    if "preview" in parts:
        one = src[0]
        png = os.path.join(work, "one.png")
        run(["convert", one, png])
        shm = tempfile.mkdtemp(prefix="corvane8-phone-", dir="/dev/shm")
        samples = {
            "heic": (["heif-enc", "-q", "60", png, "-o"], lambda f: ["heif-convert", f, os.path.join(shm, "o.y4m")]),
            "avif": (["avifenc", "-s", "8", "-j", "all", png], lambda f: ["avifdec", "-j", "all", f, os.path.join(shm, "o.y4m")]),
            "webp": (["cwebp", "-quiet", "-q", "85", png, "-o"], lambda f: ["dwebp", f]),
            "jxl": (["cjxl", "-q", "85", png], lambda f: ["djxl", f, os.path.join(shm, "o.ppm")]),
        }
        for kind, (enc, dec) in samples.items():
            f = os.path.join(work, f"one.{kind}")
            run(enc + [f])
            r = subprocess.run([pipeline, "--full", "-r", str(args.rounds)] + [f], capture_output=True, text=True, check=True)
            ours = min(float(line.split()[-2]) for line in r.stdout.splitlines() if line.strip()) / 1e3
            theirs = min(timed([dec(f)]) for _ in range(args.rounds))
            print(f"preview decode {kind} 4032x3024: corvane8 {ours * 1e3:.0f} ms, {dec(f)[0]} {theirs * 1e3:.0f} ms, "
                  f"ratio {ours / theirs:.2f} (goal <= 1.1)")
        shutil.rmtree(shm, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
