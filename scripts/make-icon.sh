#!/usr/bin/env bash
# Draws the program icon (a monitor showing a remote pointer, above a keyboard) into shell/vistrel.ico.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn once at 256 pixels on a transparent canvas, then scaled to each icon size.
convert -size 256x256 xc:none \
  -fill '#1f3a5f' -stroke '#0d1b2e' -strokewidth 6 -draw 'roundrectangle 14,18 242,178 18,18' \
  -fill '#3fa9f5' -stroke none -draw 'rectangle 32,36 224,160' \
  -fill '#9fd8ff' -draw 'polygon 32,36 150,36 32,130' \
  -fill '#1f3a5f' -draw 'rectangle 108,178 148,204' \
  -fill '#1f3a5f' -stroke '#0d1b2e' -strokewidth 4 -draw 'roundrectangle 40,204 216,244 10,10' \
  -fill '#e8eef5' -stroke none \
  -draw 'rectangle 56,214 76,224' -draw 'rectangle 86,214 106,224' -draw 'rectangle 116,214 136,224' \
  -draw 'rectangle 146,214 166,224' -draw 'rectangle 176,214 196,224' -draw 'rectangle 76,230 180,238' \
  -fill white -stroke '#0d1b2e' -strokewidth 5 \
  -draw 'polygon 118,62 118,142 138,124 152,154 166,148 152,118 178,118' \
  -depth 8 "$work/icon.png"
for size in 16 24 32 48; do
  convert "$work/icon.png" -resize ${size}x${size} "$work/icon-$size.png"
done
convert "$work/icon-16.png" "$work/icon-24.png" "$work/icon-32.png" "$work/icon-48.png" "$work/icon.png" \
  "$root/shell/vistrel.ico"
echo "icon written to $root/shell/vistrel.ico"
