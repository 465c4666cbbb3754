#!/bin/sh
# Renders the hicolor PNG sizes of the application icon from its SVG (rsvg-convert from
# librsvg2-bin); the PNGs are committed, so the build does not need it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/../com.korvane.Pellux.svg" -o "$here/$size.png"
done
