"""The photo folders the benchmark scripts share, made once by the shared corpus generator."""
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
shared = os.environ.get("CORVANE8_SHARED", os.path.join(here, "..", "..", "shared"))


def corpus(path, n, size):
    """N photo-like JPEGs of SIZE ("4000x3000") in PATH, made unless a finished set is there."""
    marker = path + ".complete"
    if not os.path.exists(marker):
        shutil.rmtree(path, ignore_errors=True)
        print(f"making {path} ({n} files of {size}; once)", file=sys.stderr)
        subprocess.run([os.path.join(shared, "bench", "make_corpus.sh"), path, str(n), "photo"],
                       env=dict(os.environ, SIZE=size), check=True, stdout=subprocess.DEVNULL)
        open(marker, "w").close()
    return sorted(os.path.join(path, f) for f in os.listdir(path) if f.lower().endswith(".jpg"))


def limit_jpeg(tmp):
    """The libjpeg-turbo floor program, built from the shared source."""
    exe = os.path.join(tmp, "corvane8-limit_jpeg")
    subprocess.run(["gcc", "-O2", "-o", exe, os.path.join(shared, "bench", "limit_jpeg.c"), "-ljpeg"], check=True)
    return exe
