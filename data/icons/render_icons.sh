#!/usr/bin/env bash
# Renders the scalable icon into the PNG sizes of the hicolor theme, beside it in this folder.
# Run it again after changing the SVG, and commit the PNGs (rsvg-convert: librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
id=org.corvane8.Corvane8
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$here/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$here/$id.svg" -o "$here/${size}x${size}/$id.png"
done
