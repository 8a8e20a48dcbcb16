#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times renaming real camera photos in place: the JPEG files of the shared
# photo corpus (beside the repository, ../shared/corpus) copied again and
# again into one folder of N files, and into a tree of folders. ferrowyn-cli,
# exiv2 mv, jhead -n and ExifTool's own batch rename each work on a fresh
# copy, with a warm cache and, where the page cache can be dropped, a cold
# one. Prints seconds, files/s, each tool's time over ferrowyn-cli's and
# peak memory. A ferrowyn-cli run counts only when every file ends up with
# exactly the name that ExifTool's date gives it (read once per corpus photo
# with ferrowyn-cli's per-file run, which asks ExifTool for every photo) and
# no file is lost. Copies share dates, so collision numbering is exercised.
#
# A benchmark, not a test: nothing runs it automatically. exiv2 and jhead are
# installed from the distribution's packages when missing.
#
# Usage: bench/real_bench.sh [N ...]   (default: 2000 20000; the tree has the largest N)
# Environment:
#   REAL_BENCH_CORPUS   the photo corpus (default: ../shared/corpus beside the repository)
#   REAL_BENCH_TOOLS    tools to time (default: "ferrowyn exiv2 jhead exiftool")
#   REAL_BENCH_TREE     0: no tree run (default 1)
#   REAL_BENCH_COLD     0: no cold-cache runs (default 1; skipped where the cache cannot be dropped)
#   REAL_BENCH_TIMEOUT  seconds one run may take before it is stopped (default 900)
#   REAL_BENCH_EXIFTOOL_MAX  ExifTool's batch rename is timed only on sets of at most this
#                       many files (default 2000: it takes minutes for 20,000 real photos)
#   FERROWYN_CLI        a built ferrowyn-cli (default: build/app/ferrowyn-cli, built when missing)
set -euo pipefail
{
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/bench/out/real
corpus=${REAL_BENCH_CORPUS:-$(cd "$root/.." && pwd)/shared/corpus}
read -r -a tools <<<"${REAL_BENCH_TOOLS:-ferrowyn exiv2 jhead exiftool}"
tree_run=${REAL_BENCH_TREE:-1}
cold_run=${REAL_BENCH_COLD:-1}
limit=${REAL_BENCH_TIMEOUT:-900}
exiftool_max=${REAL_BENCH_EXIFTOOL_MAX:-2000}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 20000)

log() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }

[ -d "$corpus" ] || { echo "real_bench: no photo corpus at $corpus" >&2; exit 2; }

need=()
for pair in exiv2:exiv2 jhead:jhead /usr/bin/time:time exiftool:libimage-exiftool-perl bc:bc; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  log "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

cli=${FERROWYN_CLI:-$root/build/app/ferrowyn-cli}
if [ -z "${FERROWYN_CLI:-}" ]; then
  log "building ferrowyn-cli"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j2 --target ferrowyn-cli >/dev/null
fi
[ -x "$cli" ] || { echo "real_bench: no ferrowyn-cli at $cli" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$root" diff --quiet HEAD 2>/dev/null || commit="$commit (with uncommitted changes)"

# The corpus's JPEG files (some entries are placeholders, not photos), and
# the date-stamp ExifTool's date gives each: ferrowyn-cli's per-file run
# asks ExifTool for every photo, as the window does.
mkdir -p "$out"
bases=$out/bases
if [ ! -f "$bases/.done" ]; then
  rm -rf "$bases" && mkdir -p "$bases/photos"
  i=0
  while IFS= read -r -d '' f; do
    [ "$(head -c 3 "$f" | od -An -tx1 | tr -d ' \n')" = ffd8ff ] || continue
    i=$((i + 1))
    cp "$f" "$bases/photos/$(printf 'B%03d' "$i").jpg"
  done < <(find "$corpus" -type f -print0 | LC_ALL=C sort -z)
  log "reading the dates of $i corpus photos with ExifTool, one run per photo"
  # Each photo in a folder of its own, so that no name is numbered.
  for f in "$bases"/photos/*.jpg; do
    b=$(basename "$f" .jpg)
    mkdir -p "$bases/probe/$b" && cp "$f" "$bases/probe/$b/"
  done
  XDG_DATA_HOME=$out/data "$cli" --in-place --per-file --dry-run --format-output tsv "$bases/probe" \
    >"$bases/plan.tsv" 2>/dev/null || true
  rm -rf "$bases/probe"
  # base name -> stamp (or "-" for no date)
  awk -F'\t' '{ n = split($2, p, "/"); b = p[n]; sub(/\.jpg$/, "", b)
                if ($1 == "rename") { m = split($3, q, "/"); s = q[m]; sub(/\.jpg$/, "", s) } else s = "-"
                print b "\t" s }' "$bases/plan.tsv" >"$bases/stamps.tsv"
  [ "$(wc -l <"$bases/stamps.tsv")" -eq "$i" ] || { echo "real_bench: could not read the corpus dates" >&2; exit 2; }
  touch "$bases/.done"
fi
nbase=$(find "$bases/photos" -type f | wc -l)

# make_set DIR N FOLDERS: N copies P00001_B001.jpg ... spread over FOLDERS
# folders (1: all in DIR; more: DIR/aNN/bNN/), and DIR.expected, the sorted
# relative paths ferrowyn-cli must leave: per folder, a stamp taken m times
# gives STAMP.jpg, STAMP_1.jpg ... STAMP_{m-1}.jpg; undated copies keep their names.
make_set() {
  local dir=$1 n=$2 folders=$3
  [ -f "$dir/.done" ] && return
  log "making $n copies of the corpus photos in $dir"
  rm -rf "$dir" && mkdir -p "$dir/set"
  awk -F'\t' -v n="$n" -v folders="$folders" -v nbase="$nbase" -v src="$bases/photos" -v dst="$dir/set" '
    NR == FNR { stamp[$1] = $2; next }
    END {
      for (k = 0; k < nbase; k++) names[k] = sprintf("B%03d", k + 1)
      for (i = 1; i <= n; i++) {
        b = names[(i - 1) % nbase]
        f = (i - 1) % folders
        sub_ = folders == 1 ? "" : sprintf("a%02d/b%02d/", int(f / 10), f % 10)
        file = sprintf("%sP%05d_%s.jpg", sub_, i, b)
        print src "/" b ".jpg\t" dst "/" file > (dst "/../copies.tsv")
        if (stamp[b] == "-") print file > (dst "/../expected.unsorted")
        else { key = sub_ stamp[b]; c = count[key]++; print sub_ stamp[b] (c ? "_" c : "") ".jpg" > (dst "/../expected.unsorted") }
      }
    }' "$bases/stamps.tsv" /dev/null
  # Real copies (no hard links), made by one process.
  perl -MFile::Copy -MFile::Path=make_path -MFile::Basename -ne \
    'chomp; my ($s, $d) = split /\t/; make_path(dirname($d)); copy($s, $d) or die "$d: $!"' "$dir/copies.tsv"
  LC_ALL=C sort -o "$dir/expected" "$dir/expected.unsorted"
  rm -f "$dir/expected.unsorted" "$dir/copies.tsv"
  touch "$dir/.done"
}

can_drop=0
if [ "$cold_run" -eq 1 ] && [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
  can_drop=1
fi

# The peak of the summed resident memory of the processes below $1, in KB.
tree_peak() {
  local top=$1 peak=0 sum
  while kill -0 "$top" 2>/dev/null; do
    sum=$(ps -e -o pid=,ppid=,rss= | awk -v top="$top" '
      { parent[$1] = $2; rss[$1] = $3 }
      END { for (p in parent) { q = p; while ((q in parent) && q != top) q = parent[q]; if (q == top && p != top) s += rss[p] }
            print s + 0 }')
    [ "$sum" -gt "$peak" ] && peak=$sum
    sleep 0.05
  done
  echo "$peak"
}

results=()
declare -A ferrowyn_time

# run_tool TOOL SETDIR LABEL CACHE: one run on a fresh copy; appends a row.
run_tool() {
  local tool=$1 setdir=$2 label=$3 cache=$4
  local dir=$out/run/work logs=$out/run/logs n
  n=$(find "$setdir/set" -type f | wc -l)
  rm -rf "$dir" "$logs" && mkdir -p "$out/run" "$logs"
  cp -a "$setdir/set" "$dir"
  sync
  if [ "$cache" = cold ]; then echo 3 >/proc/sys/vm/drop_caches; else find "$dir" -type f -exec cat {} + >/dev/null; fi
  cd "$dir"
  local cmd=()
  case $tool in
    ferrowyn) cmd=("$cli" --in-place "$dir") ;;
    exiftool) cmd=(exiftool -r '-FileName<DateTimeOriginal' -d '%Y-%m-%d-%H_%M_%S%%-c.%%e' "$dir") ;;
    exiv2) cmd=(sh -c 'find . -type f -name "*.jpg" -print0 | xargs -0 exiv2 -F -r %Y-%m-%d-%H_%M_%S mv') ;;
    jhead) cmd=(sh -c 'find . -type f -name "*.jpg" -print0 | xargs -0 jhead -q -n%Y-%m-%d-%H_%M_%S') ;;
  esac
  log "timing $tool on $label ($cache)"
  local start end rc=0 load
  load=$(cut -d' ' -f1 /proc/loadavg)
  rm -rf "$out/data"
  start=$(date +%s.%N)
  XDG_DATA_HOME=$out/data /usr/bin/time -v -o "$logs/time" timeout -s INT "$limit" "${cmd[@]}" \
    </dev/null >"$logs/stdout" 2>"$logs/stderr" &
  local timed=$!
  tree_peak "$timed" >"$logs/tree" &
  local sampler=$!
  wait "$timed" || rc=$?
  end=$(date +%s.%N)
  wait "$sampler" || true
  cd "$root"
  local seconds rate rss all total state=ok
  seconds=$(echo "$end - $start" | bc -l)
  rate=$(printf '%.0f' "$(echo "$n / $seconds" | bc -l)")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$logs/time")
  all=$(awk '{printf "%.1f", $1 / 1024}' "$logs/tree")
  total=$(find "$dir" -type f | wc -l)
  if [ "$rc" -eq 124 ]; then
    state="stopped after $limit s"
  elif [ "$tool" = ferrowyn ]; then
    if [ "$rc" -gt 1 ]; then
      state="FAILED (exit $rc)"
    elif ! diff -q <(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) "$setdir/expected" >/dev/null; then
      state="FAILED (names differ from ExifTool's dates: $(diff <(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) "$setdir/expected" | grep -c '^[<>]') lines)"
    else
      state="ok: every name is ExifTool's"
    fi
  fi
  [ "$total" -eq "$n" ] || state="LOST $((n - total)) FILES; $state"
  [ "$tool" = ferrowyn ] && ferrowyn_time["$label/$cache"]=$seconds
  results+=("$tool|$label|$cache|$n|$seconds|$rate|$rss|$all|$load|$state")
  rm -rf "$dir"
  log "  $(printf '%.2f' "$seconds") s, $state"
}

skipped=
caches=(warm)
[ "$can_drop" -eq 1 ] && caches+=(cold)
largest=0
for n in "${sizes[@]}"; do [ "$n" -gt "$largest" ] && largest=$n; done
sets=()
for n in "${sizes[@]}"; do make_set "$out/folder-$n" "$n" 1; sets+=("$out/folder-$n|$n in one folder"); done
if [ "$tree_run" -eq 1 ]; then
  make_set "$out/tree-$largest" "$largest" 100
  sets+=("$out/tree-$largest|$largest in 100 folders")
fi
for entry in "${sets[@]}"; do
  for cache in "${caches[@]}"; do
    for tool in "${tools[@]}"; do
      if [ "$tool" = exiftool ] && [ "$(find "${entry%%|*}/set" -type f | wc -l)" -gt "$exiftool_max" ]; then
        skipped="ExifTool's batch rename is timed on sets of at most $exiftool_max files (REAL_BENCH_EXIFTOOL_MAX)"
        continue
      fi
      run_tool "$tool" "${entry%%|*}" "${entry#*|}" "$cache"
    done
  done
done

{
  echo "real_bench on commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $nbase corpus photos"
  echo "ExifTool $(exiftool -ver), $(exiv2 --version | head -n1), $(jhead -V)"
  [ "$can_drop" -eq 1 ] || echo "note: the page cache cannot be dropped here: warm cache only"
  [ -z "$skipped" ] || echo "note: $skipped"
  echo "t/t(ferrowyn): the tool's seconds over ferrowyn-cli's on the same set and cache (above 1: ferrowyn-cli is faster)"
  echo "RSS MB: the largest single process (/usr/bin/time -v); all MB: the tool and its children summed, sampled every 50 ms"
  echo "load: the machine's 1-minute load average when the run started"
  printf '%-9s %-22s %-5s %6s %9s %8s %13s %7s %7s %6s  %s\n' tool set cache N seconds files/s 't/t(ferrowyn)' \
    'RSS MB' 'all MB' load check
  for row in "${results[@]}"; do
    IFS='|' read -r tool label cache n seconds rate rss all load state <<<"$row"
    f=${ferrowyn_time["$label/$cache"]:-}
    ratio=-
    [ -n "$f" ] && ratio=$(printf '%.2f' "$(echo "$seconds / $f" | bc -l)")
    printf '%-9s %-22s %-5s %6d %9.2f %8s %13s %7s %7s %6s  %s\n' "$tool" "$label" "$cache" "$n" "$seconds" "$rate" \
      "$ratio" "$rss" "$all" "$load" "$state"
  done
} | tee "$out/results-$(date -u +%Y%m%dT%H%M%S).txt"
exit
}
