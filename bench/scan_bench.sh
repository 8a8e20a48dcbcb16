#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the folder scan of "Add All JPG File(s) In Folder" (the code the
# command line's folder arguments use) against `find TREE -iname '*.jpg'` on a
# generated tree of empty files, and prints both times (best of RUNS), their
# ratio and the peak memory of each.
# Usage: bench/scan_bench.sh [FILES] [RUNS]   (default: 100000 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-100000}
runs=${2:-3}
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target ferrowyn-scan-bench >/dev/null
bench="$root/build/ferrowyn-scan-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 10 folders, 10 in each and 10 in each of those (1,110 folders at three
# depths plus the top), the files spread over all of them: every third a
# .jpg, every ninth a .JPG, the rest .txt, .png and names without extension.
perl -e '
  my ($tree, $n) = @ARGV;
  my @dirs = ($tree);
  for my $a (0..9) { push @dirs, "$tree/d$a";
    for my $b (0..9) { push @dirs, "$tree/d$a/e$b";
      for my $c (0..9) { push @dirs, "$tree/d$a/e$b/f$c"; } } }
  mkdir $_ or die "$_: $!" for @dirs;
  my @ext = ("jpg", "txt", "png", "jpg", "JPG", "doc", "jpg", "", "jpeg");
  for my $i (0 .. $n - 1) {
    my $e = $ext[$i % 9];
    my $name = $dirs[$i % @dirs] . "/IMG_$i" . ($e eq "" ? "" : ".$e");
    open(my $f, ">", $name) or die "$name: $!"; close $f;
  }' "$tree" "$files"

folders=$(find "$tree" -type d | wc -l)
echo "tree: $files files in $folders folders"

# Best wall time and peak RSS over the runs: prints "seconds kilobytes".
measure() {
  local best="" rss=0 start end secs kb
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out" 2>/dev/null
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc -l)
    kb=$(cat "$work/time")
    if [ -z "$best" ] || [ "$(echo "$secs < $best" | bc -l)" = 1 ]; then best=$secs; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  printf '%.3f %s\n' "$best" "$rss"
}

find "$tree" -iname '*.jpg' >/dev/null # warm the cache
read -r find_s find_kb < <(measure find "$tree" -iname '*.jpg')
find_count=$(find "$tree" -iname '*.jpg' | wc -l)
read -r scan_s scan_kb < <(measure "$bench" "$tree" jpg)
scan_count=$(cat "$work/out")

printf '%-22s %10s %14s  %s\n' what seconds "peak RSS KB" result
printf '%-22s %10s %14s  %s\n' "find -iname '*.jpg'" "$find_s" "$find_kb" "$find_count files"
printf '%-22s %10s %14s  %s\n' "folder scan (jpg)" "$scan_s" "$scan_kb" "$scan_count"
ratio=$(echo "scale=2; $scan_s / $find_s" | bc -l)
echo "ratio scan/find: $ratio (target: at most 5)"
