#!/usr/bin/env bash
# Draws the jellyfish tile once at 512 px and scales it to every icon the build needs.
# The results are committed; run this only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert=/usr/bin/convert

# Dark slate tile with curved corners; the pixels outside it stay transparent.
"$convert" -size 512x512 xc:none -fill '#1d2b3a' -draw 'roundrectangle 24,24 488,488 96,96' "$tmp/tile.png"
# Soft mint glow behind the bell.
"$convert" -size 512x512 xc:none -fill '#7ff5c866' -draw 'ellipse 256,220 170,150 0,360' -blur 0x28 "$tmp/glow.png"
# Tentacles: wavy mint strokes hanging from the bell's rim.
"$convert" -size 512x512 xc:none -fill none -stroke '#8ff7d0' -strokewidth 18 -draw "stroke-linecap round \
  path 'M 176,262 C 160,320 196,360 172,420' \
  path 'M 226,272 C 214,330 246,370 230,440' \
  path 'M 286,272 C 298,330 266,370 282,440' \
  path 'M 336,262 C 352,320 316,360 340,420'" "$tmp/tentacles.png"
# The bell: a dome with a flat, slightly scalloped rim and a bright top highlight.
"$convert" -size 512x512 xc:none -fill '#a7f4cf' \
  -draw "path 'M 126,268 C 126,120 386,120 386,268 C 360,284 330,266 306,282 C 282,268 230,268 206,282 C 182,266 152,284 126,268 Z'" \
  "$tmp/bell.png"
"$convert" -size 512x512 xc:none -fill '#ffffffaa' -draw 'ellipse 212,182 44,26 -25,360' -blur 0x6 "$tmp/shine.png"
"$convert" -size 512x512 xc:none -fill '#1d2b3a' -draw 'circle 220,226 220,240' -draw 'circle 292,226 292,240' "$tmp/eyes.png"

"$convert" "$tmp/tile.png" "$tmp/glow.png" -composite "$tmp/tentacles.png" -composite "$tmp/bell.png" -composite \
  "$tmp/shine.png" -composite "$tmp/eyes.png" -composite "$tmp/icon512.png"

for size in 16 24 32 48 64 128 256; do
  "$convert" "$tmp/icon512.png" -filter Lanczos -resize ${size}x${size} -define png:color-type=6 "$tmp/icon$size.png"
done
cp "$tmp/icon32.png" icons/32x32.png
cp "$tmp/icon128.png" icons/128x128.png
cp "$tmp/icon256.png" icons/128x128@2x.png
cp "$tmp/icon128.png" pages/static/favicon.png
"$convert" "$tmp/icon16.png" "$tmp/icon24.png" "$tmp/icon32.png" "$tmp/icon48.png" "$tmp/icon64.png" \
  "$tmp/icon256.png" icons/icon.ico
