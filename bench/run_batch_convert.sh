#!/bin/sh
# Converting 100 photos of 4000 x 3000 to "Jpg - 24bit" at quality 80 into another folder: the
# batch dialog's worker run (bench/batch_convert, one worker per core) against two GraphicsMagick
# processes doing the same (gm mogrify) and against the floor, two libjpeg-turbo processes that
# only decode and encode (bench/jpeg_recode_floor). All in one run; each is timed as a whole and
# the best of REPEAT runs is kept. Builds nothing.
#
#   bench/run_batch_convert.sh [build/release/bench]
#
# Goals: faster than the GraphicsMagick pair, and at least 0.9 of the floor's throughput.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/release/bench"}
for p in batch_convert jpeg_recode_floor make_photos; do
  if [ ! -x "$bin/$p" ]; then
    echo "run_batch_convert.sh: no $p in $bin (build it first: scripts/build.sh release)" >&2
    exit 2
  fi
done
repeat=${REPEAT:-3}
count=${COUNT:-100}
folder=${BENCH_DIR:-/tmp}/corvane8-convert-corpus-$count
if [ ! -e "$folder.complete" ]; then
  echo "making $folder (once)" >&2
  rm -rf "$folder"
  "$bin/make_photos" "$folder" "$count" 4000x3000 >&2
  touch "$folder.complete"
fi
out=$(mktemp -d "${BENCH_DIR:-/tmp}/corvane8-convert-out.XXXXXX")
trap 'rm -rf "$out"' EXIT
files=$(ls "$folder"/*.jpg)
# gm mogrify puts the path it is given under -output-directory, so it is given bare names.
names=$(cd "$folder" && ls *.jpg)
gmFirst=$(echo "$names" | head -n "$((count / 2))")
gmSecond=$(echo "$names" | tail -n +"$((count / 2 + 1))")
half=$((count / 2))
first=$(echo "$files" | head -n "$half")
second=$(echo "$files" | tail -n +"$((half + 1))")

now() { date +%s.%N; }
# Seconds of the best of $repeat runs of the command in "$@" (run through sh -c).
best() {
  b=""
  i=0
  while [ $i -lt "$repeat" ]; do
    rm -rf "$out"/*
    t0=$(now)
    sh -c "$1"
    t1=$(now)
    t=$(awk "BEGIN { print $t1 - $t0 }")
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
    i=$((i + 1))
  done
  echo "$b"
}

ours=$(best "'$bin/batch_convert' '$out' $(echo $files) 2>/dev/null")
floor=$(best "'$bin/jpeg_recode_floor' '$out' $(echo $first) & '$bin/jpeg_recode_floor' '$out' $(echo $second); wait")
printf 'files: %d of 4000 x 3000, best of %d\n' "$count" "$repeat"
printf 'batch convert (%d workers)      %8.2f s\n' "$(nproc)" "$ours"
printf 'libjpeg-turbo floor, 2 processes %8.2f s   ours / floor throughput: %.2f (goal >= 0.9)\n' \
  "$floor" "$(awk "BEGIN { print $floor / $ours }")"
if command -v gm >/dev/null; then
  gm=$(best "cd '$folder' && { gm mogrify -quality 80 -format jpg -output-directory '$out' $(echo $gmFirst) & gm mogrify -quality 80 -format jpg -output-directory '$out' $(echo $gmSecond); wait; }")
  [ "$(ls "$out" | wc -l)" -eq "$count" ] || echo "GraphicsMagick did not write every file" >&2
  printf 'GraphicsMagick, 2 processes      %8.2f s   gm / ours time: %.2f (goal > 1)\n' \
    "$gm" "$(awk "BEGIN { print $gm / $ours }")"
else
  echo "GraphicsMagick (gm) is not installed: that peer is skipped (scripts/install-deps.sh installs it)"
fi
