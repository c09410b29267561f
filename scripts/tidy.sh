#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the program's own sources through a build's compile
# database: every library folder is checked, while the tests', benchmarks' and fuzz targets' sources
# and the generated moc files stay out, and so do Qt's and GoogleTest's headers (HeaderFilterRegex).
# Fails on any finding.
#   scripts/tidy.sh [BUILD_DIR]   (default build/test; run scripts/build.sh test first)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/test}
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$runner" ] || [ -z "$tidy" ]; then
  echo "tidy.sh: clang-tidy is not installed (scripts/install-deps.sh)" >&2
  exit 2
fi
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: no compile database in $build" >&2; exit 2; }
# Two jobs: the machines this runs on have two cores.
"$runner" -clang-tidy-binary "$tidy" -p "$build" -j "${TIDY_JOBS:-2}" -quiet \
  "$here/(?!(tests|bench|fuzz|build)/)[^/]+/.*\.cpp$"
