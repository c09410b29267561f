#!/usr/bin/env python3
"""Another program pastes a 24-megapixel image that the window copied.

Under a virtual display (Xvfb, started here), the program is opened on a 6000 x 4000 photo-like
JPEG, Ctrl+C is pressed in its window (xdotool), and a second process reads the image from the
clipboard (`xclip -selection clipboard -t image/png -o`). Measured per run:

  ready     Ctrl+C until the clipboard offers image/png (asked with xclip's TARGETS every 20 ms)
  paste     the reader's own time, from its start until it has every byte
  total     Ctrl+C until the reader has the image
  stall     the window thread's longest busy stretch while the copy was made and while the reader
            read (the program's stall probe, CORVANE8_STALL_LOG: a 1 ms timer on that thread)

against the floor: encoding the same image as PNG in a plain libpng program with the clipboard's
settings (bench/png_floor.cpp, compiled here with -O2), and Qt's default PNG writer for reference
(what a paste cost the window's thread when the clipboard held pixels). The ratio is total/floor.
The machine's load (uptime) is printed with the figures.

  bench/clipboard_paste.py [--program build/release/corvane8] [--runs 3] [--image photo.jpg]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def load():
    return Path("/proc/loadavg").read_text().split()[:3]


def png_size(path):
    """Width and height from a PNG's header; (0, 0) when the bytes are no PNG."""
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return (0, 0)
    return (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))


def compile_floor(out_dir):
    exe = Path(out_dir) / "png_floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui", "libpng", "zlib"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++20", "-O2", "-fPIC", str(HERE / "png_floor.cpp"), "-o", str(exe)]
                   + flags, check=True)
    return exe


def start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def run(cmd, env, **kw):
    return subprocess.run(cmd, env=env, capture_output=True, **kw)


def targets(env):
    r = run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env, timeout=30)
    return r.stdout.decode(errors="replace").split() if r.returncode == 0 else []


def stalls(log):
    out = []
    if log.exists():
        for line in log.read_text().split("\n"):
            parts = line.split()
            if len(parts) == 2:
                end, gap = int(parts[0]) / 1e9, int(parts[1]) / 1e9
                out.append((end - gap, end))
    return out


def longest_within(spans, t0, t1):
    """Longest stretch (ms) overlapping [t0, t1]; the probe's resolution is about 1 ms."""
    best = 0.0
    for a, b in spans:
        if b >= t0 and a <= t1:
            best = max(best, (b - a) * 1000)
    return best


def wait_quiet(log, quiet=2.0, at_least=4.0, limit=120.0, busy_ms=50.0):
    """Until the window's thread has had no stretch longer than `busy_ms` for `quiet` seconds (the
    start-up's decode and listing are over); on a loaded machine shorter ones never stop."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        time.sleep(0.25)
        long_ones = [b for a, b in stalls(log) if (b - a) * 1000 > busy_ms]
        last = long_ones[-1] if long_ones else 0.0
        if time.monotonic() - start >= at_least and time.monotonic() - last >= quiet:
            return
    print("note: the window did not settle; copying all the same")


def one_run(program, photo, work, env, index):
    log = work / f"stall{index}.log"
    log.unlink(missing_ok=True)
    penv = dict(env, CORVANE8_STALL_LOG=str(log), HOME=str(work / "home"),
                XDG_CONFIG_HOME=str(work / "home/.config"), XDG_CACHE_HOME=str(work / "home/.cache"))
    # The clipboard starts with something else on it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"before", env=env,
                   check=True, timeout=30)
    proc = subprocess.Popen([str(program), str(photo)], env=penv, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)], env,
            timeout=120)
        wait_quiet(log)
        # The splash shows first; the main window is the one still shown once the start is over.
        wid = run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], env,
                  timeout=60).stdout.split()[-1].decode()
        run(["xdotool", "windowfocus", "--sync", wid], env, timeout=30)
        time.sleep(0.5)
        t0 = time.monotonic()
        run(["xdotool", "key", "ctrl+c"], env, timeout=30)
        while "image/png" not in targets(env):
            if time.monotonic() - t0 > 300:
                raise RuntimeError("the clipboard never offered image/png")
            time.sleep(0.02)
        t_ready = time.monotonic()
        out = work / f"pasted{index}.png"
        t1 = time.monotonic()
        with open(out, "wb") as f:
            r = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                               env=env, stdout=f, timeout=600)
        t2 = time.monotonic()
        time.sleep(0.1)  # the probe notes a stretch when it ends
        if r.returncode != 0:
            raise RuntimeError("xclip could not read the image")
        if png_size(out) == (0, 0):
            raise RuntimeError("the clipboard gave no PNG")
        size = png_size(out)
        spans = stalls(log)
        return {
            "ready_ms": (t_ready - t0) * 1000,
            "paste_ms": (t2 - t1) * 1000,
            "total_ms": (t2 - t0) * 1000,
            "stall_copy_ms": longest_within(spans, t0, t_ready),
            "stall_paste_ms": longest_within(spans, t1, t2),
            "bytes": out.stat().st_size,
            "size": size,
        }
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default = next((p for p in (ROOT / "build/release/corvane8", ROOT / "build/test/corvane8")
                    if p.exists()), None)
    ap.add_argument("--program", type=Path, default=default)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--image", type=Path)
    args = ap.parse_args()
    if not args.program or not args.program.exists():
        sys.exit("clipboard_paste: no program; build it or give --program")
    for tool in ("Xvfb", "xclip", "xdotool", "g++", "pkg-config"):
        if not shutil.which(tool):
            sys.exit(f"clipboard_paste: {tool} is missing (scripts/install-deps.sh)")

    with tempfile.TemporaryDirectory(prefix="clipboard_paste.") as tmp:
        work = Path(tmp)
        (work / "pics").mkdir()
        photo = work / "pics" / "photo.jpg"
        floor = compile_floor(work)
        if args.image:
            shutil.copy(args.image, photo)
        else:
            subprocess.run([str(floor), "--make", "6000", "4000", str(photo)], check=True)
        xvfb, display = start_display()
        env = dict(os.environ, DISPLAY=display)
        env.pop("QT_QPA_PLATFORM", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        try:
            print(f"program {args.program}  image {photo.stat().st_size} bytes  load {' '.join(load())}")
            results = []
            for i in range(args.runs):
                res = one_run(args.program, photo, work, env, i)
                results.append(res)
                print("run {}: ready {ready_ms:.0f} ms  paste {paste_ms:.0f} ms  total {total_ms:.0f} ms"
                      "  longest stall: copying {stall_copy_ms:.0f} ms, pasting {stall_paste_ms:.0f} ms"
                      "  ({bytes} bytes, {size[0]} x {size[1]})  load {load}".format(
                          i + 1, load=" ".join(load()), **res))
            f = run([str(floor), str(photo), "3"], env, check=True).stdout.decode()
            fields = dict(kv.split("=") for kv in f.split())
            floor_ms = float(fields["floor_ms"])
            print(f"floor (libpng, level 1, Sub): {floor_ms:.0f} ms, {fields['floor_bytes']} bytes;"
                  f" Qt's default PNG writer: {float(fields['qt_default_ms']):.0f} ms,"
                  f" {fields['qt_default_bytes']} bytes  load {' '.join(load())}")

            def med(key):
                v = sorted(r[key] for r in results)
                return v[len(v) // 2]
            print(f"median: total {med('total_ms'):.0f} ms = {med('total_ms') / floor_ms:.2f} x floor;"
                  f" paste alone {med('paste_ms'):.0f} ms = {med('paste_ms') / floor_ms:.2f} x floor;"
                  f" longest stall while pasting {med('stall_paste_ms'):.0f} ms,"
                  f" while copying {med('stall_copy_ms'):.0f} ms")
        finally:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
