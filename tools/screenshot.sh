#!/usr/bin/env bash
# Starts the main window under Xvfb with a few items in its list and saves a
# screenshot as OUT.png, so the look can be checked without a desktop.
# The window gets settings of its own in a temporary folder.
set -euo pipefail
out=${1:?usage: bash tools/screenshot.sh OUT.png}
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
for name in IMG_0001.jpg IMG_0002.JPG "Holiday 2019/beach.jpg" scan_0007.jpeg; do
  mkdir -p "$(dirname "$work/photos/$name")"
  : >"$work/photos/$name"
done

Xvfb -displayfd 3 -screen 0 640x680x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb

"$root/build/app/ferrowyn" "$work/photos/IMG_0001.jpg" "$work/photos/IMG_0002.JPG" \
  "$work/photos/Holiday 2019" "$work/photos/scan_0007.jpeg" &
app_pid=$!
for _ in $(seq 100); do
  xwininfo -name Ferrowyn >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
import -window Ferrowyn "$out"
echo "$out"
