"""The photo folders the benchmark scripts share, and the libjpeg-turbo floor program: both are
built with the benchmarks (bench/make_photos.cpp, bench/jpeg_floor.cpp)."""
import os
import shutil
import subprocess
import sys


def tool(build, name):
    """The path of a benchmark tool in the build tree BUILD; exits when it is not built."""
    exe = os.path.join(build, "bench", name)
    if not os.access(exe, os.X_OK):
        sys.exit(f"no {exe} (build the release tree first: scripts/build.sh release)")
    return exe


def corpus(build, path, n, size):
    """N photo-like JPEGs of SIZE ("4000x3000") in PATH, made unless a finished set is there."""
    marker = path + ".complete"
    if not os.path.exists(marker):
        shutil.rmtree(path, ignore_errors=True)
        print(f"making {path} ({n} files of {size}; once)", file=sys.stderr)
        subprocess.run([tool(build, "make_photos"), path, str(n), size], check=True)
        open(marker, "w").close()
    return sorted(os.path.join(path, f) for f in os.listdir(path) if f.lower().endswith(".jpg"))


def limit_jpeg(build):
    """The libjpeg-turbo floor program."""
    return tool(build, "jpeg_floor")
