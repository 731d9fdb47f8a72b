#!/usr/bin/env bash
# Writes resources/velmora.ico: one of the saver's shaded balls, drawn as
# the saver draws them (brightest a third of the way in from the top-left,
# dark at 1.7 radii from there), at 16, 32, 48 and 256 pixels. Needs
# ImageMagick; the same run gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
layers=()
for size in 16 32 48 256; do
  half=$((size / 2))
  convert -size "${size}x${size}" -define gradient:center=$((size / 3)),$((size / 3)) \
    -define gradient:radii=$((size * 85 / 100)),$((size * 85 / 100)) 'radial-gradient:#ff9830-black' \
    \( -size "${size}x${size}" xc:black -fill white -draw "circle $half,$half $half,1" \) \
    -alpha off -compose CopyOpacity -composite +set date:create +set date:modify "png32:$work/ball$size.png"
  layers+=("$work/ball$size.png")
done
convert "${layers[@]}" -define png:exclude-chunks=date,time resources/velmora.ico
echo "resources/velmora.ico: $(identify -format '%wx%h ' resources/velmora.ico)"
