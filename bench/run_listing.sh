#!/bin/sh
# Runs the listing benchmark and prints how much slower listing a folder is than the floor of
# reading it (readdir + stat of every entry). Builds nothing.
#
#   bench/run_listing.sh [path/to/listing_bench] [extra benchmark flags...]
#
# The goal is a ratio of at most 1.5. Medians of several repetitions are compared; runs vary by
# a few per cent, so differences under 10% mean nothing.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/release/bench/listing_bench"}
[ $# -gt 0 ] && shift
if [ ! -x "$bin" ]; then
  echo "run_listing.sh: no benchmark binary at $bin (build it first)" >&2
  exit 2
fi

# The folder: 5,000 small photos from bench/make_photos (built beside the benchmark) and 5,000
# sidecars beside them, made once and kept under $BENCH_DIR.
make_photos=$(dirname "$bin")/make_photos
folder=${BENCH_DIR:-/tmp}/corvane8-listing-corpus
if [ ! -e "$folder.complete" ] && [ -x "$make_photos" ]; then
  echo "making $folder (once)" >&2
  rm -rf "$folder"
  "$make_photos" "$folder" 5000 160x120 >&2
  i=1
  while [ $i -le 5000 ]; do
    n=$(printf '%04d' $i)
    if [ $((i % 2)) -eq 1 ]; then echo "<x:xmpmeta/>" >"$folder/IMG_$n.xmp"; else echo "$i" >"$folder/IMG_$n.txt"; fi
    i=$((i + 1))
  done
  touch "$folder.complete"
fi
[ -e "$folder.complete" ] && export LISTING_FOLDER="$folder"

"$bin" --benchmark_format=json --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_filter='BM_ReaddirStatFloor|BM_EnumerateImages' "$@" |
python3 -c '
import json, sys

runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    name = b.get("run_name", b["name"]).split("/")[0]
    kind = b.get("aggregate_name")
    if kind not in (None, "median"):
        continue
    # Prefer the median of the repetitions over any single run.
    if kind == "median" or name not in runs:
        runs[name] = (b["real_time"], b.get("time_unit", "ns"))

floor = runs.get("BM_ReaddirStatFloor")
listing = runs.get("BM_EnumerateImages")
if not floor or not listing:
    sys.exit("run_listing.sh: the benchmark gave no figures for both runs")
print("readdir + stat (floor): %.3f %s" % floor)
print("listing with row texts: %.3f %s" % listing)
ratio = listing[0] / floor[0]
print("ratio listing/floor:    %.2f (goal <= 1.5)" % ratio)
'
