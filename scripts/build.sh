#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   build.sh release   optimised program in build/release
#   build.sh test      sanitizer build with tests in build/test
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
case $flavour in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE8_TESTS=OFF -DCORVANE8_BENCH=ON) ;;
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE8_TESTS=ON -DCORVANE8_BENCH=OFF -DCORVANE8_SANITIZE=ON) ;;
  *) echo "build.sh: unknown flavour '$flavour'" >&2; exit 2 ;;
esac
dir="$here/build/$flavour"
cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
