#!/usr/bin/env bash
# Draws the About window's picture: a lattice mast with a beam antenna on top sending waves
# across an evening sky. Writes a baseline JFIF JPEG, 157 x 184, 8-bit YCbCr (3 components).
# Usage: scripts/make-about-picture.sh [OUTPUT]   (default assets/about.jpg)
set -euo pipefail
out=${1:-"$(dirname "$0")/../assets/about.jpg"}

draw=(
  # ground
  -fill '#3b5d2a' -stroke none -draw 'rectangle 0,160 157,184'
  -fill '#2e4a21' -draw 'polygon 0,166 40,158 90,164 157,156 157,184 0,184'
  # mast: two legs, cross bracing
  -stroke '#d8d8d8' -strokewidth 2 -fill none
  -draw 'line 60,168 74,52' -draw 'line 88,168 76,52'
  -stroke '#b0b0b0' -strokewidth 1
)
for i in 0 1 2 3 4 5; do
  y1=$((160 - i * 18)); y2=$((y1 - 18))
  xl1=$((61 + i * 2)); xr1=$((87 - i * 2)); xl2=$((63 + i * 2)); xr2=$((85 - i * 2))
  draw+=(-draw "line $xl1,$y1 $xr2,$y2" -draw "line $xr1,$y1 $xl2,$y2" -draw "line $xl2,$y2 $xr2,$y2")
done
draw+=(
  # mast pipe and beam antenna with its elements
  -stroke '#e8e8e8' -strokewidth 2 -draw 'line 75,52 75,34'
  -draw 'line 52,38 98,38'
  -strokewidth 1
  -draw 'line 55,28 55,48' -draw 'line 68,30 68,46' -draw 'line 82,31 82,45' -draw 'line 95,32 95,44'
  # waves
  -stroke '#ffd36b' -strokewidth 2 -fill none
  -draw 'arc 102,22 122,54 -60,60' -draw 'arc 104,12 138,64 -55,55' -draw 'arc 106,2 154,74 -50,50'
  -draw 'arc 28,22 48,54 120,240' -draw 'arc 12,12 46,64 125,235'
  # red warning light on top
  -stroke none -fill '#ff3030' -draw 'circle 75,33 75,31'
)

convert -size 157x184 gradient:'#0d1b4a-#e07a3c' "${draw[@]}" \
  -colorspace sRGB -type TrueColor -depth 8 -strip -interlace none \
  -sampling-factor 2x2,1x1,1x1 -quality 88 "jpeg:$out"
