#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times full runs of ferrowyn-cli on generated photos, in copy mode and in
# place, and prints seconds per file, the program's own share per file
# (everything but ExifTool's runs and the fixed half-second pause) and peak
# memory. Usage: bench/run_bench.sh [N ...]   (default: 20 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
cli="$root/build/app/ferrowyn-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs keep journals in the user's data folder: keep this one's with the work.
export XDG_DATA_HOME="$work/data"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20 200)

# N photos: every tenth undated, every seventh sharing the previous one's date.
make_photos() {
  local dir=$1 n=$2 args=$dir/args
  mkdir -p "$dir"
  convert -size 64x48 xc:darkcyan "$dir/base.jpg"
  : >"$args"
  for i in $(seq 1 "$n"); do
    cp "$dir/base.jpg" "$dir/IMG_$i.jpg"
    [ $((i % 10)) -eq 0 ] && continue
    local s=$((i % 7 == 0 ? i - 1 : i))
    printf -- '-DateTimeOriginal=2020:01:01 %02d:%02d:%02d\n-overwrite_original\n%s\n-execute\n' \
      $((s / 3600)) $((s / 60 % 60)) $((s % 60)) "$dir/IMG_$i.jpg" >>"$args"
  done
  exiftool -q -@ "$args" >/dev/null
  rm "$dir/base.jpg" "$args"
}

# Seconds that N separate ExifTool runs take on their own, each into a file as the run does.
exiftool_seconds() {
  local dir=$1 start end
  start=$(date +%s.%N)
  for f in "$dir"/*.jpg; do exiftool "$f" >"$work/listing.txt"; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

command -v bc >/dev/null || { apt-get update -qq && apt-get install -y -qq bc >/dev/null; }

printf '%-8s %5s %10s %10s %12s %12s\n' mode N "s/file" "exiftool/f" "own ms/file" "peak RSS KB"
for n in "${sizes[@]}"; do
  for mode in copy in-place; do
    dir=$work/$mode-$n
    make_photos "$dir/photos" "$n"
    exif=$(exiftool_seconds "$dir/photos")
    if [ "$mode" = copy ]; then
      mkdir -p "$dir/out"
      set -- --output "$dir/out"
    else
      set -- --in-place
    fi
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$cli" "$@" "$dir"/photos/*.jpg >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    total=$(echo "$end - $start" | bc -l)
    own=$(echo "($total - $exif - 0.5 * $n) / $n * 1000" | bc -l)
    printf '%-8s %5d %10.3f %10.3f %12.1f %12d\n' "$mode" "$n" "$(echo "$total / $n" | bc -l)" \
      "$(echo "$exif / $n" | bc -l)" "$own" "$(tail -n1 "$work/rss")"
  done
done
