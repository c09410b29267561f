#!/usr/bin/env bash
# The program as a user meets it on a terminal: the modes that need no display, the refusal of a
# start by automation, and two windows of it running side by side.
set -uo pipefail
exe=$1
fail=0
pass=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then pass=$((pass + 1)); else echo "FAIL: $name"; fail=$((fail + 1)); fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache HOME=$work

# No display at all for these.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$exe" --version 2>&1); rc=$?
check "version exits 0" [ $rc -eq 0 ]
check "version text" grep -Eqx "Corvane8 [0-9]+\.[0-9]+\.[0-9]+" <<<"$out"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$exe" --help 2>&1); rc=$?
check "help exits 0" [ $rc -eq 0 ]
check "help names the switches" grep -q '/d ' <<<"$out"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$exe" -Embedding 2>&1); rc=$?
check "automation exits non-zero" [ $rc -ne 0 ]
check "automation message" grep -qF "Application can't be started with Automation (error 0x80040601)" <<<"$out"
check "automation writes no settings" [ ! -e "$work/config/Corvane8/user.reg" ]

"$exe" --bogus >/dev/null 2>&1; rc=$?
check "unknown option exits 2" [ $rc -eq 2 ]

# The image layer and the thumbnail engine from the command line.
mkdir -p "$work/imgs"
/usr/bin/python3 - "$work/imgs" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
Image.new("RGB", (640, 480), (200, 30, 30)).save(f"{d}/beach.jpg", quality=90)
Image.new("L", (300, 200), 128).save(f"{d}/gray.png")
Image.new("RGB", (20, 12), (0, 0, 255)).save(f"{d}/tiny.bmp")
open(f"{d}/broken.jpg", "wb").write(b"\xff\xd8\xff\xe0 truncated")
PY
out=$(env -u DISPLAY QT_QPA_PLATFORM= "$exe" --info "$work/imgs/beach.jpg" "$work/imgs/gray.png" "$work/imgs/tiny.bmp" 2>&1); rc=$?
check "info exits 0 when all are read" [ $rc -eq 0 ]
check "info lines" [ "$out" = $'jpg 640 480 24\npng 300 200 8\nbmp 20 12 24' ]
out=$(env -u DISPLAY QT_QPA_PLATFORM= "$exe" --info --decode "$work/imgs/beach.jpg" "$work/imgs/broken.jpg" "$work/imgs/none.gif" 2>&1); rc=$?
check "info exits 1 on an unreadable file" [ $rc -eq 1 ]
check "info reports errors in place" [ "$out" = $'jpg 640 480 24\nerror\nerror' ]
# A turned photo keeps its stored size and says how it is shown; the newer formats have their names.
mkdir -p "$work/turned"
/usr/bin/python3 - "$work/turned" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
exif = Image.Exif()
exif[0x0112] = 6
Image.new("RGB", (64, 48), (200, 30, 30)).save(f"{d}/turned.jpg", quality=90, exif=exif)
Image.new("RGB", (32, 20), (0, 0, 255)).save(f"{d}/flat.png")
PY
cwebp -quiet -lossless "$work/turned/flat.png" -o "$work/turned/flat.webp"
out=$(env -u DISPLAY QT_QPA_PLATFORM= "$exe" --info --decode "$work/turned/turned.jpg" "$work/turned/flat.webp" 2>&1); rc=$?
check "info names the orientation of a turned photo" [ "$out" = $'jpg 64 48 24 orientation=6\nwebp 32 20 24' ]

out=$(env -u DISPLAY QT_QPA_PLATFORM= "$exe" --make-thumbs "$work/imgs" 2>&1); rc=$?
check "make-thumbs exits 0" [ $rc -eq 0 ]
check "make-thumbs closing text" grep -Eqx "4 Thumbnails processed in [0-9,]+\.[0-9]{3} sec" <<<"$out"
check "make-thumbs fills the cache file" [ -s "$work/cache/Corvane8/PXM70.TDB" ]
check "make-thumbs says what it stored" grep -Eqx "3 thumbnails stored in .*/PXM70.TDB" <<<"$out"

# Eight instances at once on one cache file: each waits its turn for the file and keeps its
# thumbnails; a second round finds every one of them there.
pids=()
for i in 1 2 3 4 5 6 7 8; do
  mkdir -p "$work/many/$i"
  cp "$work/imgs/beach.jpg" "$work/imgs/gray.png" "$work/imgs/tiny.bmp" "$work/many/$i/"
done
for i in 1 2 3 4 5 6 7 8; do
  env -u DISPLAY QT_QPA_PLATFORM= "$exe" --make-thumbs "$work/many/$i" >"$work/many/$i.out" 2>&1 &
  pids+=($!)
done
kept=0
for i in 1 2 3 4 5 6 7 8; do
  wait "${pids[$((i - 1))]}" && grep -Eqx "3 thumbnails stored in .*/PXM70.TDB" "$work/many/$i.out" &&
    kept=$((kept + 1))
done
check "eight instances at once each keep their thumbnails" [ $kept -eq 8 ]
again=0
for i in 1 2 3 4 5 6 7 8; do
  env -u DISPLAY QT_QPA_PLATFORM= "$exe" --make-thumbs "$work/many/$i" 2>&1 |
    grep -Eqx "0 thumbnails stored in .*/PXM70.TDB" && again=$((again + 1))
done
check "the second round finds them all in the cache" [ $again -eq 8 ]
check "the shipped thumbnail worker has no test hooks" \
  bash -c '! grep -qa CORVANE8_WORKER_ "$1"' _ "$(dirname "$exe")/corvane8-thumbworker"

# Two launches are two independent processes, each marking its run as unfinished.
mkdir -p "$work/pics"
QT_QPA_PLATFORM=offscreen timeout 60 "$exe" -- "$work/pics" >/dev/null 2>&1 & a=$!
QT_QPA_PLATFORM=offscreen timeout 60 "$exe" -- "$work/pics" >/dev/null 2>&1 & b=$!
# A loaded machine starts them slowly: they are stopped once the mark is there, not after a
# fixed time.
for _ in $(seq 250); do
  grep -q '"LastOK"=dword:00000000' "$work/config/Corvane8/user.reg" 2>/dev/null && break
  sleep 0.2
done
sleep 1
kill -TERM $a $b 2>/dev/null
wait $a; ra=$?
wait $b; rb=$?
# timeout ends with 124 when its own time ran out, 143 when it was stopped by the signal.
check "first window ran until stopped" [ $ra -eq 124 -o $ra -eq 143 ]
check "second window ran until stopped" [ $rb -eq 124 -o $rb -eq 143 ]
check "a run in progress is marked unfinished" grep -q '"LastOK"=dword:00000000' "$work/config/Corvane8/user.reg"

# A file that is not there is said on the terminal (and in a box, which waits for its OK: the
# run is stopped once the line is there), and no window starts: the run leaves no mark.
rm -f "$work/config/Corvane8/user.reg"
QT_QPA_PLATFORM=offscreen timeout 60 "$exe" "$work/pics/gone photo.jpg" 2>"$work/gone.err" >/dev/null & g=$!
for _ in $(seq 300); do
  grep -q "Cannot find" "$work/gone.err" && break
  sleep 0.2
done
kill $g 2>/dev/null; wait $g 2>/dev/null
check "a missing file is named on stderr" grep -qF "Cannot find the file or folder \"$work/pics/gone photo.jpg\"." "$work/gone.err"
check "a missing file starts no window" [ ! -e "$work/config/Corvane8/user.reg" ]

echo "$pass passed, $fail failed"
[ $fail -eq 0 ]
