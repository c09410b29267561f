#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   build.sh release   optimised program in build/release
#   build.sh test      sanitizer build with tests in build/test, warnings in our code as errors
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
flavour=${1:-release}
case $flavour in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE8_TESTS=OFF -DCORVANE8_BENCH=ON) ;;
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE8_TESTS=ON -DCORVANE8_BENCH=OFF -DCORVANE8_SANITIZE=ON -DCORVANE8_WERROR=ON) ;;
  *) echo "build.sh: unknown flavour '$flavour'" >&2; exit 2 ;;
esac
dir="$here/build/$flavour"
# A compiler cache, when one is installed, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
