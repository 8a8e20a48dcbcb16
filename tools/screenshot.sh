#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the main window under Xvfb with a few items in its list and saves a
# screenshot as OUT.png, so the look can be checked without a desktop.
# With --preview the photos are real, dated JPEGs (made here with ImageMagick
# and ExifTool), the window is set to rename in place, and the picture is of
# "Preview New Names", opened with F5.
# The window gets settings of its own in a temporary folder.
set -euo pipefail
preview=
if [ "${1:-}" = --preview ]; then preview=1; shift; fi
out=${1:?usage: bash tools/screenshot.sh [--preview] OUT.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target ferrowyn >/dev/null

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/photos" "$work/config"
# Each photo with the moment it was taken ("" for none).
photos=("IMG_0001.jpg|2019:06:15 14:03:22" "IMG_0002.JPG|2019:06:15 14:03:22"
        "Holiday 2019/beach.jpg|2019:08:02 10:41:07" "2019-06-15-14_03_22_1.jpg|2019:06:15 14:03:22"
        "scan_0007.jpeg|")
for entry in "${photos[@]}"; do
  name=${entry%%|*} date=${entry#*|}
  mkdir -p "$(dirname "$work/photos/$name")"
  if [ -z "$preview" ]; then
    : >"$work/photos/$name"
    continue
  fi
  convert -size 64x48 xc:'#6a8caf' "jpeg:$work/photos/$name"
  [ -z "$date" ] || exiftool -q -overwrite_original "-DateTimeOriginal=$date" "$work/photos/$name"
done
if [ -n "$preview" ]; then
  # Rename in place, the standard format.
  mkdir -p "$work/config/Quenwick"
  printf '[General]\nOption1=False\nOption2=True\nOption3=1\nOption4=0\n' >"$work/config/Quenwick/Ferrowyn.conf"
fi

screen=640x680x24
[ -z "$preview" ] || screen=1024x720x24
# -noreset: the server must not reset between two of its clients (xdotool,
# the window), or the next one is refused while it does.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb

"$root/build/app/ferrowyn" "$work/photos/IMG_0001.jpg" "$work/photos/IMG_0002.JPG" \
  "$work/photos/Holiday 2019" "$work/photos/2019-06-15-14_03_22_1.jpg" "$work/photos/scan_0007.jpeg" &
app_pid=$!
for _ in $(seq 100); do
  xwininfo -name Ferrowyn >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
if [ -n "$preview" ]; then
  xdotool search --name '^Ferrowyn$' windowfocus --sync key F5
  for _ in $(seq 100); do
    xwininfo -name 'Preview New Names' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  import -window 'Preview New Names' "$out"
else
  import -window Ferrowyn "$out"
fi
echo "$out"
