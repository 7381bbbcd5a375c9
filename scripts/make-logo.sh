#!/usr/bin/env bash
# Draws resources/logo.png: three fading echo rings around a solid dot, in the editor's cyan and cream.
set -euo pipefail
out="${1:-$(dirname "$0")/../resources/logo.png}"
convert -size 256x256 xc:none \
    -fill none -strokewidth 10 \
    -stroke 'rgba(25,240,216,0.25)' -draw 'circle 128,128 128,18' \
    -stroke 'rgba(25,240,216,0.5)'  -draw 'circle 128,128 128,46' \
    -stroke 'rgba(25,240,216,0.85)' -draw 'circle 128,128 128,74' \
    -stroke none -fill '#F7ECD2' -draw 'circle 128,128 128,104' \
    -define png:exclude-chunks=date,time \
    "$out"
