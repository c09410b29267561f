#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Corvane8 needs.
# Idempotent: it asks dpkg what is there and runs apt-get (update once) only for what is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkgconf
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # image codecs
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libtiff-dev libgif-dev libimagequant-dev
  libwebp-dev libheif-dev libavif-dev libjxl-dev
  # the metadata (EXIF, IPTC, XMP, ICC) carried into saved and converted files
  libexiv2-dev
  # scanning (the tests use SANE's test backend)
  libsane-dev libsane1 sane-utils
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pil
  # independent encoders for image fixtures, other readers of compound files, peers to measure against
  imagemagick libtiff-tools libjpeg-turbo-progs netpbm python3-olefile libgsf-bin libvips-tools graphicsmagick time
  webp libheif-examples heif-thumbnailer libavif-bin libjxl-tools libimage-exiftool-perl
  # rasterising printed PDF pages in the print tests
  poppler-utils
  # the GIF test suite gdk-pixbuf checks itself with, a table test of the GIF decoder
  gdk-pixbuf-tests
  # watching the order of the system calls that put a written file in place
  strace
  # fuzzing
  clang libclang-rt-14-dev
  # checks over our sources
  clang-tidy clang-format
  # seeing the program as a user does (screenshots under a virtual display)
  xvfb xauth fonts-dejavu-core
  # another program reading the clipboard (the paste benchmark); pressing keys in the window
  xclip xdotool
  # checking the installed desktop entry and AppStream metainfo; rendering the icon's PNG sizes
  desktop-file-utils appstream librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo for: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
