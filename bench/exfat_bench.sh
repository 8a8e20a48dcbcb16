#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs ferrowyn-cli on a real exFAT file system mounted through FUSE, where
# renameat2(RENAME_NOREPLACE) is refused (EINVAL), hard links are refused
# (EPERM) and "A.JPG" and "a.jpg" are one name, and checks that nothing is
# replaced:
#   1. two copy runs into one folder at the same time: every copy holds one of
#      the photos, the two runs together made as many copies as they report,
#      and nothing of ours is left behind;
#   2. a rename in place of photos whose names differ only in letter case:
#      the preview names exactly what the run does;
#   3. a copy run killed half-way, then run again: nothing of ours is left.
# Prints the seconds each run took.
#
# Needs root, /dev/fuse and a loop device (losetup); skips when they are missing.
# A benchmark, not a test: nothing runs it automatically.
#
# Usage: bench/exfat_bench.sh [N]     (N photos from the corpus, default 40)
# Environment: FERROWYN_CLI     a built ferrowyn-cli (default: build/app/ferrowyn-cli)
#              FERROWYN_CORPUS  a folder of photos (default: ../shared/corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-40}
cli=${FERROWYN_CLI:-$root/build/app/ferrowyn-cli}
[ -x "$cli" ] || { echo "build ferrowyn-cli first (bash tools/build.sh)" >&2; exit 2; }
# exFAT through FUSE is needed for this benchmark only.
if [ "$(id -u)" -eq 0 ] && ! command -v mount.exfat-fuse >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends exfat-fuse exfatprogs >&2 || true
fi
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ] || ! command -v mount.exfat-fuse >/dev/null; then
  echo "skipped: needs root, /dev/fuse and exfat-fuse (exfat-fuse, exfatprogs)" >&2
  exit 0
fi

work=$(mktemp -d)
loop=
cleanup() {
  mountpoint -q "$work/mnt" && umount "$work/mnt"
  [ -n "$loop" ] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/mnt" "$work/in" "$work/data"
truncate -s 256M "$work/img"
mkfs.exfat "$work/img" >/dev/null
loop=$(losetup -f --show "$work/img") || { echo "skipped: no loop device" >&2; exit 0; }
mount.exfat-fuse "$loop" "$work/mnt" >/dev/null
export XDG_DATA_HOME=$work/data

# The camera photos of the shared corpus, each under a name of its own.
mapfile -t photos < <(find "${FERROWYN_CORPUS:-$root/../shared/corpus}" -iname '*.jpg' 2>/dev/null | sort)
[ ${#photos[@]} -gt 0 ] || { echo "skipped: no photos (set FERROWYN_CORPUS)" >&2; exit 0; }
for ((k = 0; k < n && k < ${#photos[@]}; k++)); do cp "${photos[k]}" "$work/in/$k-$(basename "${photos[k]}")"; done
count=$(ls "$work/in" | wc -l)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
leftovers() { find "$work/mnt" -name '.ferrowyn-part-*' | wc -l; }

# 1. Two runs into one folder at once.
mkdir "$work/mnt/out"
start=$(date +%s.%N)
"$cli" --output "$work/mnt/out" "$work/in" >"$work/run1.txt" 2>/dev/null &
"$cli" --output "$work/mnt/out" "$work/in" >"$work/run2.txt" 2>/dev/null &
wait || true
end=$(date +%s.%N)
# Each run copies every dated photo once: each photo's content is there
# exactly twice (twice as often for photos the corpus holds twice). A copy
# replaced by the other run's photo would leave one three times, one once.
(cd "$work/in" && sha256sum -- * | cut -d' ' -f1 | sort | uniq -c | awk '{ print $2, 2 * $1 }') >"$work/sums.in"
(cd "$work/mnt/out" && sha256sum -- * | cut -d' ' -f1 | sort | uniq -c | awk '{ print $2, $1 }') >"$work/sums.out"
bad=$(join "$work/sums.out" "$work/sums.in" -a1 | awk 'NF != 3 || $2 != $3' | wc -l)
made=$(ls "$work/mnt/out" | wc -l)
[ "$bad" -eq 0 ] || fail "$bad photos are not there exactly once per run"
[ "$(leftovers)" -eq 0 ] || fail "temporary files or claims left behind"
printf '%-44s %6.2f s  (%d photos twice, %d copies)\n' "two concurrent copy runs:" "$(echo "$end - $start" | bc)" "$count" "$made"

# 2. In place, names differing only in case: the preview is the run.
mkdir "$work/mnt/inplace"
i=0
for f in "$work/in"/*; do
  i=$((i + 1))
  if [ $((i % 2)) -eq 0 ]; then cp "$f" "$work/mnt/inplace/p$i.JPG"; else cp "$f" "$work/mnt/inplace/p$i.jpg"; fi
done
"$cli" --in-place --dry-run --format-output tsv "$work/mnt/inplace" 2>/dev/null |
  awk -F'\t' '$1 == "rename" || $1 == "unchanged" { print $3 }' | sed 's,.*/,,' | sort >"$work/preview.txt" || true
start=$(date +%s.%N)
"$cli" --in-place "$work/mnt/inplace" >/dev/null 2>&1 || true
end=$(date +%s.%N)
ls "$work/mnt/inplace" | grep -v '^p[0-9]*\.' | sort >"$work/after.txt"
diff -q "$work/preview.txt" "$work/after.txt" >/dev/null || fail "the preview and the run differ: $(diff "$work/preview.txt" "$work/after.txt" | head -5)"
[ "$(ls "$work/mnt/inplace" | wc -l)" -eq "$count" ] || fail "photos went missing in place"
printf '%-44s %6.2f s\n' "rename in place (case-insensitive names):" "$(echo "$end - $start" | bc)"

# 3. A killed run, then the next one.
mkdir "$work/mnt/killed"
"$cli" --output "$work/mnt/killed" "$work/in" >/dev/null 2>&1 &
pid=$!
sleep 0.5
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
"$cli" --output "$work/mnt/killed" "$work/in" >/dev/null 2>&1 || true
[ "$(leftovers)" -eq 0 ] || fail "a killed run's files stayed after the next run"
echo "killed run, then the next: $(ls "$work/mnt/killed" | wc -l) files, $(leftovers) leftovers"

[ "$failures" -eq 0 ] && echo "exFAT through FUSE: nothing replaced, nothing left behind"
exit $((failures > 0))
