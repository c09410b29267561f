#!/usr/bin/python3
"""Other readers and writers of the compound file format as judges.

    interop_test.py CFB_STRESS CFBDUMP WORKDIR

1. A file we write (DIFAT in use, 10,000 entries in one storage, nesting, mini and regular streams,
   empty streams, after renames and deletions) reads the same in Python's olefile and in libgsf's
   `gsf list` / `gsf cat` as in our own reader.
2. Files `gsf createole` writes (flat and nested) read right through cfbdump.
Exit 77 (skipped) when olefile or gsf is missing.
"""
import os
import random
import shutil
import subprocess
import sys
import zlib

SKIP = 77


def fail(what):
    print("FAIL:", what)
    sys.exit(1)


def manifest(text):
    storages, streams = set(), {}
    for line in text.splitlines():
        parts = line.split("\t")
        if parts[0] == "S":
            storages.add(parts[1].lstrip("/"))
        elif parts[0] == "F":
            streams[parts[1].lstrip("/")] = (int(parts[2]), int(parts[3], 16))
    return storages, streams


def check_olefile(path, storages, streams):
    import olefile
    if not olefile.isOleFile(path):
        fail("olefile does not take it for a compound file")
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    seen_streams = {"/".join(p) for p in ole.listdir(streams=True, storages=False)}
    seen_storages = {"/".join(p) for p in ole.listdir(streams=False, storages=True)}
    if seen_streams != set(streams):
        fail(f"olefile streams differ: {sorted(seen_streams ^ set(streams))[:10]}")
    if seen_storages != storages:
        fail(f"olefile storages differ: {sorted(seen_storages ^ storages)[:10]}")
    # olefile takes milliseconds a stream: all sizes, and the bytes of every stream outside the
    # storage of 10,000 and of every eighth in it.
    for i, (name, (size, crc)) in enumerate(sorted(streams.items())):
        if ole.get_size(name) != size:
            fail(f"olefile size of {name}")
        if name.startswith("many/") and i % 8:
            continue
        data = ole.openstream(name).read()
        if len(data) != size or zlib.crc32(data) != crc:
            fail(f"olefile reads {name} differently")
    ole.close()


def check_gsf(path, storages, streams):
    out = subprocess.run(["gsf", "list", path], capture_output=True, text=True, check=True).stdout
    seen = {}
    for line in out.splitlines()[1:]:
        kind = line[0]
        rest = line[1:].split()
        name, size = rest[-1], int(rest[-2])
        if name == "*root*":
            continue
        seen[name] = (kind, size)
    want = {n: ("f", s) for n, (s, _) in streams.items()}
    want.update({n: ("d", 0) for n in storages})
    if seen != want:
        diff = sorted(set(seen.items()) ^ set(want.items()))[:10]
        fail(f"gsf list differs: {diff}")
    sample = sorted(streams)
    random.Random(1).shuffle(sample)
    for name in sample[:25] + [n for n in streams if "/" in n and n.count("/") >= 3]:
        data = subprocess.run(["gsf", "cat", path, name], capture_output=True, check=True).stdout
        if len(data) != streams[name][0] or zlib.crc32(data) != streams[name][1]:
            fail(f"gsf cat {name} differs")


def check_gsf_written(cfbdump, work):
    src = os.path.join(work, "src")
    rnd = random.Random(2)
    files = {}
    for rel, size in [("flat/a.txt", 6), ("flat/mini.bin", 4095), ("flat/cutoff.bin", 4096),
                      ("flat/big.bin", 100000), ("flat/empty", 0),
                      ("tree/one/two/deep.bin", 5000), ("tree/one/small", 10), ("tree/top", 70000)]:
        data = bytes(rnd.getrandbits(8) for _ in range(size))
        full = os.path.join(src, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        files[rel] = data
    for top in ["flat", "tree"]:
        ole = os.path.join(work, top + ".ole")
        entries = sorted(os.listdir(os.path.join(src, top)))
        subprocess.run(["gsf", "createole", ole] + entries, cwd=os.path.join(src, top),
                       check=True, capture_output=True)
        listing = subprocess.run([cfbdump, ole], capture_output=True, text=True, check=True).stdout
        for rel, data in files.items():
            if not rel.startswith(top + "/"):
                continue
            inner = rel[len(top) + 1:]
            if f"/{inner}\n" not in listing or f" {len(data)}  /{inner}\n" not in listing:
                fail(f"cfbdump does not list {inner} of {top}.ole:\n{listing}")
            got = subprocess.run([cfbdump, ole, inner], capture_output=True, check=True).stdout
            if got != data:
                fail(f"cfbdump reads {inner} of {top}.ole differently")


def main():
    stress, cfbdump, work = sys.argv[1], sys.argv[2], sys.argv[3]
    try:
        import olefile  # noqa: F401
    except ImportError:
        print("olefile is missing")
        return SKIP
    if not shutil.which("gsf"):
        print("gsf is missing")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "interop.tdb")
    made = subprocess.run([stress, "make-interop", path], capture_output=True, text=True, check=True).stdout
    storages, streams = manifest(made)
    if len(streams) < 10000 or "a2/b/c/d/regular" not in streams or "a2/b/c/d/empty" not in streams:
        fail("the sample file lacks what it should hold")
    if os.path.getsize(path) < 8 * 1024 * 1024:
        fail("the sample file is too small to need the DIFAT")
    check_olefile(path, storages, streams)
    check_gsf(path, storages, streams)
    check_gsf_written(cfbdump, work)
    shutil.rmtree(work, ignore_errors=True)
    print(f"olefile and gsf agree on {len(streams)} streams and {len(storages)} storages; gsf's files read back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
