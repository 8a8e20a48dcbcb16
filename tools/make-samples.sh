#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Paints the example photos of resources/Samples with ImageMagick and dates
# them with ExifTool, so a new user has something to try the renaming on:
#   IMG_2041.jpg  sunrise over hills   Date/Time Original 2019:06:15 05:42:10
#   IMG_2042.jpg  lake at noon         Date/Time Original 2019:06:15 14:03:22
#   IMG_2043.jpg  sail on the lake     Date/Time Original 2019:06:15 14:03:22 (the same second)
#   IMG_2050.jpg  town at night        Create Date only   2020:12:31 23:59:59
#   IMG_2061.jpg  flower bed           Date/Time Original 2021:04:03 09:15:00,
#                                      Create Date        2021:04:05 18:30:00 (the original wins)
#   scan_0001.jpg old postcard         no date at all
# The photos are committed; run this again only to change them. The folder
# holds nothing but the photos: the program lists every file in it.
# Needs: imagemagick, libimage-exiftool-perl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/resources/Samples"

if ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "make-samples: ImageMagick's convert is needed (apt-get install imagemagick)" >&2
  exit 1
fi
command -v exiftool >/dev/null || { echo "make-samples: exiftool is needed (apt-get install libimage-exiftool-perl)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
W=480 H=360

# Paints one scene: a vertical sky gradient, the shapes, a little grain so it
# looks like a photograph, and a baseline JPEG without any metadata.
paint() {
  local name=$1 top=$2 bottom=$3 shapes=$4 seed=$5
  convert -size ${W}x${H} "gradient:$top-$bottom" -draw "$shapes" \
    -seed "$seed" -attenuate 0.35 +noise Gaussian -blur 0x0.4 \
    -strip -sampling-factor 2x2 -quality 82 "$out/$name"
}

paint IMG_2041.jpg '#f7b267' '#7aa5d6' "
  fill #fff1c1 circle 300,210 300,176
  fill #6d7f9e polygon 0,250 90,190 170,230 260,180 360,240 480,200 480,360 0,360
  fill #4a5d7a polygon 0,300 120,250 230,290 340,255 480,300 480,360 0,360
  fill #34445c polygon 0,340 160,305 300,335 480,315 480,360 0,360" 2041

paint IMG_2042.jpg '#5f9ed8' '#cfe6f7' "
  fill #ffffff circle 90,70 90,52 circle 118,66 118,44 circle 146,72 146,56
  fill #7c9a6b polygon 0,200 110,150 220,190 330,140 480,190 480,215 0,215
  fill #3f7fae rectangle 0,215 480,360
  fill #5b97c2 rectangle 0,240 480,252 rectangle 0,280 480,288 rectangle 0,320 480,326
  fill #2e5b3a polygon 40,215 60,140 80,215 polygon 70,215 92,120 114,215 polygon 410,215 430,150 450,215" 2042

paint IMG_2043.jpg '#5f9ed8' '#cfe6f7' "
  fill #7c9a6b polygon 0,200 110,150 220,190 330,140 480,190 480,215 0,215
  fill #3f7fae rectangle 0,215 480,360
  fill #5b97c2 rectangle 0,250 480,258 rectangle 0,300 480,306
  fill #8b5a3c polygon 180,262 320,262 300,284 200,284
  fill #fbfaf3 polygon 250,258 250,150 312,258 polygon 244,258 244,170 196,258
  stroke #3d2b20 stroke-width 3 line 248,262 248,146" 2043

paint IMG_2050.jpg '#0b1630' '#2a3a66' "
  fill #f3f0d8 circle 390,70 390,48
  fill #1a2238 rectangle 0,210 70,360 rectangle 80,160 150,360 rectangle 160,230 230,360
  fill #222b45 rectangle 240,130 300,360 rectangle 310,200 390,360 rectangle 400,170 480,360
  fill #f6d26b rectangle 95,180 105,190 rectangle 125,200 135,210 rectangle 95,240 105,250
  rectangle 255,150 265,160 rectangle 280,190 290,200 rectangle 255,260 265,270
  rectangle 325,220 335,230 rectangle 360,250 370,260 rectangle 420,190 430,200
  rectangle 450,230 460,240 rectangle 20,240 30,250 rectangle 180,260 190,270" 2050

paint IMG_2061.jpg '#9fd6a0' '#3f7a43' "
  fill #e4572e circle 90,200 90,170 fill #ffd23f circle 90,200 90,188
  fill #f3a712 circle 220,150 220,118 fill #6b3e26 circle 220,150 220,136
  fill #d7263d circle 360,210 360,176 fill #ffe8a3 circle 360,210 360,196
  fill #b388eb circle 150,290 150,266 fill #fff3b0 circle 150,290 150,280
  fill #ff8fab circle 300,300 300,274 fill #fff3b0 circle 300,300 300,290
  stroke #2f5d31 stroke-width 5 line 90,230 90,360 line 220,182 220,360 line 360,244 360,360" 2061

paint scan_0001.jpg '#e8d9b5' '#c9b28a' "
  fill none stroke #7a6040 stroke-width 6 rectangle 20,20 460,340
  stroke none fill #a08560 polygon 40,300 150,170 230,250 300,190 440,300
  fill #8a7050 rectangle 210,210 260,300 polygon 200,210 235,175 270,210
  fill #f0e6cc circle 380,90 380,66" 1

exiftool -q -overwrite_original -DateTimeOriginal='2019:06:15 05:42:10' "$out/IMG_2041.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2019:06:15 14:03:22' "$out/IMG_2042.jpg" "$out/IMG_2043.jpg"
exiftool -q -overwrite_original -CreateDate='2020:12:31 23:59:59' "$out/IMG_2050.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2021:04:03 09:15:00' -CreateDate='2021:04:05 18:30:00' \
  "$out/IMG_2061.jpg"

ls -l "$out"
