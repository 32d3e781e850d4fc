#!/usr/bin/env bash
# Regenerates docs/sample.png from the tool's own BMP output of the bundled
# sample, with ImageMagick (Debian's imagemagick), and prints the planar
# bytes of one tile with the pens of its rows, as shown in README.md.
#   docs/make-picture.sh [path/to/glypharo]   (default: build/release/glypharo)
set -euo pipefail
cd "$(dirname "$0")/.."
glypharo=${1:-build/release/glypharo}
[ -x "$glypharo" ] || cmake --workflow --preset sample >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

#            name     size patnum offset
panels=(
  "builtins   1    6      256"
  "colours    0    8      0"
  "letters    1    8      8"
  "ship       2    1      20"
  "face       3    1      16"
)
pictures=()
for panel in "${panels[@]}"; do
  read -r name size patnum offset <<<"$panel"
  "$glypharo" examples/sample.pat "$work/$name.bmp" "$size" "$patnum" "$offset" -b
  pictures+=("$work/$name.bmp")
done
# Each picture on a dark ground with a margin, side by side, three times
# enlarged with whole pixels.
convert -background '#202020' "${pictures[@]}" -bordercolor '#202020' -border 8 \
  -gravity north +append -scale 300% -strip docs/sample.png
echo "wrote docs/sample.png"

# Pattern 20, the left half of the ship, as two-plane bytes (size 1).
"$glypharo" examples/sample.pat "$work/tile.bin" 1 1 20
od -An -v -tx1 -w2 "$work/tile.bin" | while read -r high low; do
  pens=""
  for bit in 7 6 5 4 3 2 1 0; do
    pens+=" $(( (0x$high >> bit & 1) * 2 + (0x$low >> bit & 1) ))"
  done
  echo "$high $low  ->$pens"
done
