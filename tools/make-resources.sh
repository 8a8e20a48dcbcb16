#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the pointers and the program icon with ImageMagick and writes the
# files that sit beside the program:
#   resources/HAND-M.CUR      the hand pointer (32x32, hotspot at the fingertip)
#   resources/drag.ico        the list's pointer while an item is dragged
#   resources/ferrowyn.png    the program icon (256x256)
#   resources/icons/NxN/ferrowyn.png  the same icon at the sizes a desktop asks for
# The results are committed, so building needs neither ImageMagick nor this
# script; run it again after changing a drawing. The style sheet x/o.cjs and
# ferrowyn.desktop are plain text kept as they are.
# Needs: imagemagick, python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/resources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "make-resources: ImageMagick's convert is needed (apt-get install imagemagick)" >&2
  exit 1
fi

# --- the hand pointer -------------------------------------------------------
# Drawn at 128x128 and scaled down by four, so the edges are smooth. Every
# part is drawn twice: first a little wider in black (the outline of the
# whole hand), then in white, so the outline runs only around the outside.
# The index finger points up; its tip touches the top row at x = 12, which is
# the hotspot written into the file.
hand_outline="stroke black fill black stroke-linecap round
  stroke-width 28 line 50,12 50,74
  stroke-width 26 line 67,50 67,74
  stroke-width 26 line 83,54 83,78
  stroke-width 24 line 98,58 98,82
  stroke-width 26 line 28,66 46,92
  stroke-width 10 roundrectangle 42,56 106,113 16,16"
hand_fill="stroke white fill white stroke-linecap round
  stroke-width 18 line 50,12 50,74
  stroke-width 16 line 67,50 67,74
  stroke-width 16 line 83,54 83,78
  stroke-width 14 line 98,58 98,82
  stroke-width 16 line 28,66 46,92
  stroke-width 0 roundrectangle 42,56 106,113 16,16
  stroke black stroke-width 4 line 59,52 59,64 line 75,46 75,64 line 91,52 91,68"
convert -size 128x128 xc:none -draw "$hand_outline" -draw "$hand_fill" -scale 25% "$work/hand32.png"

# --- the drag pointer -------------------------------------------------------
# An up-and-down arrow through a list row: the item moves up or down.
drag_halo="stroke white fill white stroke-linejoin round stroke-width 14
  polygon 64,6 94,36 75,36 75,50 53,50 53,36 34,36
  polygon 64,122 94,92 75,92 75,78 53,78 53,92 34,92
  roundrectangle 14,52 114,76 8,8"
drag_body="stroke none fill #2f4a68
  polygon 64,6 94,36 75,36 75,50 53,50 53,36 34,36
  polygon 64,122 94,92 75,92 75,78 53,78 53,92 34,92
  fill #3b6ea8 roundrectangle 14,52 114,76 8,8
  fill #dfe9f5 roundrectangle 24,60 70,68 4,4 roundrectangle 78,60 104,68 4,4"
convert -size 128x128 xc:none -draw "$drag_halo" -draw "$drag_body" "$work/drag128.png"
convert "$work/drag128.png" -scale 25% "$work/drag32.png"
convert "$work/drag128.png" -filter Triangle -resize 16x16 "$work/drag16.png"

# --- the program icon -------------------------------------------------------
# A photograph on a blue tile, with a small clock: photos named by the
# moment they were taken.
icon="
  fill #2f5d8f stroke none roundrectangle 8,8 248,248 44,44
  fill #3b6ea8 roundrectangle 8,8 248,200 44,44
  push graphic-context
    translate 118,116 rotate -8
    fill #00000040 roundrectangle -86,-70 94,84 8,8
    fill #fbfaf6 roundrectangle -90,-76 90,76 8,8
    fill #9fd0ef rectangle -78,-64 78,50
    fill #f6c453 circle 42,-34 42,-16
    fill #5c9e5a polygon -78,50 -78,6 -40,-26 -6,10 20,-12 78,34 78,50
    fill #3f7d45 polygon -78,50 -78,28 -44,8 2,50
  pop graphic-context
  fill #1f3550 stroke none circle 190,190 190,238
  fill #ffffff circle 190,190 190,230
  stroke #1f3550 stroke-width 9 stroke-linecap round
  line 190,190 190,162 line 190,190 210,202
  fill #1f3550 stroke none circle 190,190 190,196"
convert -size 256x256 xc:none -draw "$icon" -define png:exclude-chunks=date,time "$out/ferrowyn.png"
for size in 16 32 48 64 128; do
  mkdir -p "$out/icons/${size}x${size}"
  convert "$out/ferrowyn.png" -filter Triangle -resize ${size}x${size} -define png:exclude-chunks=date,time "$out/icons/${size}x${size}/ferrowyn.png"
done

# --- packing ----------------------------------------------------------------
# ImageMagick cannot write a cursor's hotspot, so the .cur and .ico
# containers are written here: 32-bit BGRA bitmaps with an AND mask that is
# set where a pixel is fully transparent (for readers that ignore alpha).
for f in hand32 drag32 drag16; do
  convert "$work/$f.png" -depth 8 "rgba:$work/$f.rgba"
done
python3 - "$work" "$out" <<'PY'
import os
import struct
import sys

work, out = sys.argv[1], sys.argv[2]


def bitmap(size, rgba):
    rows = []
    mask_rows = []
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):  # bottom-up
        row = bytearray()
        mask = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            row += bytes((b, g, r, a))
            if a == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    return header + b''.join(rows) + b''.join(mask_rows)


def container(kind, images, hotspot=(0, 0)):
    """kind 1 is an icon, 2 a cursor; images is a list of (size, rgba)."""
    blobs = [bitmap(size, rgba) for size, rgba in images]
    data = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for (size, _), blob in zip(images, blobs):
        a, b = hotspot if kind == 2 else (1, 32)  # hotspot, or planes and bit count
        data += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, a, b, len(blob), offset)
        offset += len(blob)
    return data + b''.join(blobs)


def load(name, size):
    with open(os.path.join(work, name + '.rgba'), 'rb') as f:
        data = f.read()
    assert len(data) == size * size * 4, name
    return size, data


with open(os.path.join(out, 'HAND-M.CUR'), 'wb') as f:
    f.write(container(2, [load('hand32', 32)], hotspot=(12, 0)))
with open(os.path.join(out, 'drag.ico'), 'wb') as f:
    f.write(container(1, [load('drag32', 32), load('drag16', 16)]))
PY
echo "make-resources: wrote HAND-M.CUR, drag.ico, ferrowyn.png and icons/ in $out"
