#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the window's "Start Renaming" (the real Form1 on the offscreen
# platform) against ferrowyn-cli on the same generated photos, renamed in
# place, each on a fresh copy; then, on a larger set, the time from pressing
# Start to the window's first repaint and the longest time its events waited.
# Goals: the window within 1.5x of the command line; first repaint under 100 ms.
# A benchmark, not a test: nothing runs it automatically.
#
# Usage: bench/window_bench.sh [N [LARGE]]     (default: 2000 20000; LARGE 0 skips it)
# Generated sets are kept in bench/out/window-N/ and reused.
set -euo pipefail
{
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
large=${2:-20000}
out=$root/bench/out
log() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }
for pair in exiftool:libimage-exiftool-perl convert:imagemagick; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "${pair#*:}" >/dev/null; }
done
log "building"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target ferrowyn-cli ferrowyn-window-bench >/dev/null
cli=$root/build/app/ferrowyn-cli
window=$root/build/ferrowyn-window-bench

# bench/out/window-N: N photos IMG_00001.jpg ...; every tenth has no date, the
# others each their own DateTimeOriginal, 53 s apart.
make_set() {
  local count=$1 dir=$out/window-$1
  [ -f "$dir/.done" ] && return
  log "generating $count photos in $dir"
  rm -rf "$dir" && mkdir -p "$dir/set"
  convert -seed 1 -size 320x240 plasma:fractal -quality 85 "$dir/base.jpg"
  TZ=UTC awk -v n="$count" -v d="$dir/set" -v b="$dir/base.jpg" -v a="$dir/args" 'BEGIN {
      t0 = 1685606400
      for (i = 1; i <= n; i++) {
        f = sprintf("%s/IMG_%05d.jpg", d, i)
        args = a (i % 2)
        if (i % 10 == 0) { printf "-o\n%s\n%s\n-execute\n", f, b > args; continue }
        printf "-DateTimeOriginal=%s\n-o\n%s\n%s\n-execute\n", strftime("%Y:%m:%d %H:%M:%S", t0 + i * 53), f, b > args
      }
    }'
  exiftool -q -q -@ "$dir/args0" >/dev/null &
  exiftool -q -q -@ "$dir/args1" >/dev/null
  wait
  rm -f "$dir"/args? "$dir/base.jpg"
  touch "$dir/.done"
}

# A fresh copy of a set, its cache warm.
fresh() {
  rm -rf "$out/run" && mkdir -p "$out/run" && cp -r "$out/window-$1/set" "$out/run/set"
  find "$out/run/set" -type f -exec cat {} + >/dev/null
}

export XDG_DATA_HOME=$out/run-data   # the runs' journals stay with the benchmark
make_set "$n"
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "window_bench at $commit, $(nproc) cores; $n photos renamed in place"

fresh "$n"
start=$(date +%s.%N)
"$cli" --in-place "$out/run/set" >/dev/null 2>&1 || true
end=$(date +%s.%N)
cli_s=$(echo "$end - $start" | bc -l)
printf 'ferrowyn-cli: %d photos in %.2f s\n' "$n" "$cli_s"

fresh "$n"
start=$(date +%s.%N)
window_line=$("$window" "$out/run/set")
end=$(date +%s.%N)
window_s=$(echo "$end - $start" | bc -l)
echo "$window_line"
printf 'window program, start to end: %.2f s = %.2fx the command line (goal: at most 1.5x)\n' \
  "$window_s" "$(echo "$window_s / $cli_s" | bc -l)"

if [ "$large" -gt 0 ]; then
  make_set "$large"
  fresh "$large"
  echo "large run: $large photos (goal: first repaint under 100 ms)"
  "$window" "$out/run/set"
fi
rm -rf "$out/run" "$out/run-data"
}
