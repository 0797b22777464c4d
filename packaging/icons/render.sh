#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG (needs rsvg-convert from
# the Debian package librsvg2-bin). The PNGs are committed, so the build
# never needs this; run it after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" example.corvane.marvold.svg -o "example.corvane.marvold-$size.png"
done
