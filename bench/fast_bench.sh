#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times renaming one folder of generated photos in place with ferrowyn-cli and
# with the date renames of ExifTool, exiv2 and jhead, and prints seconds,
# files/s, each tool's time over ferrowyn-cli's, peak memory and system calls a
# photo (on the smallest set). Every tool
# works on a fresh copy of the same photos, read once beforehand so that all
# of them start with a warm cache. A ferrowyn-cli run counts only when every
# dated photo got the name expected of it and no file went missing, so a
# broken run cannot look fast. Also times the per-file run on a small set.
#
# A benchmark, not a test: nothing runs it automatically.
#
# Usage: bench/fast_bench.sh [N ...]            (default: 2000 20000)
# Environment:
#   FAST_BENCH_TOOLS     tools to time (default: "ferrowyn exiftool exiv2 jhead")
#   FAST_BENCH_PER_FILE  photos for the per-file run (default 200; 0 skips it)
#   FAST_BENCH_TIMEOUT   seconds one run may take before it is stopped (default 600)
#   FAST_BENCH_REPEAT    times a short run is repeated, the fastest kept (default 3)
#   FAST_BENCH_REPEAT_BELOW  seconds under which a run counts as short (default 20)
#   FERROWYN_CLI         a built ferrowyn-cli to time (default: build/app/ferrowyn-cli,
#                        built here when missing)
#
# Generated sets are kept in bench/out/photos-N/ and reused by later runs;
# the copies the tools rename are in bench/out/run/ and removed afterwards.
set -euo pipefail
# All in one block, read whole before it runs: editing this file during a long
# run cannot change what the run does.
{
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/bench/out
read -r -a tools <<<"${FAST_BENCH_TOOLS:-ferrowyn exiftool exiv2 jhead}"
per_file_n=${FAST_BENCH_PER_FILE:-200}
limit=${FAST_BENCH_TIMEOUT:-600}
repeat=${FAST_BENCH_REPEAT:-3}
repeat_below=${FAST_BENCH_REPEAT_BELOW:-20}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 20000)

log() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }

# The comparison tools and /usr/bin/time belong to this benchmark only.
need=()
for pair in exiv2:exiv2 jhead:jhead /usr/bin/time:time exiftool:libimage-exiftool-perl convert:imagemagick bc:bc strace:strace; do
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
[ -x "$cli" ] || { echo "fast_bench: no ferrowyn-cli at $cli" >&2; exit 2; }

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$root" diff --quiet HEAD 2>/dev/null || commit="$commit (with uncommitted changes)"

# Photo names get: year-month-day-hour_minute_second, then _1, _2 ... for a
# taken name (ferrowyn-cli, exiv2 -F), -1 ... (ExifTool) or a, b ... (jhead).
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{2}_[0-9]{2}'

# Four 640x480 camera-like pictures that every generated photo is made from.
make_bases() {
  local dir=$out/bases
  [ -f "$dir/.done" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  for k in 1 2 3 4; do
    convert -seed "$k" -size 640x480 plasma:fractal -quality 88 "$dir/base$k.jpg"
  done
  exiftool -q -overwrite_original -n -Make=Benchmark -Model='Bench 640' -Software='fast_bench' \
    -Orientation=1 -ExposureTime=0.008 -FNumber=4 -ISO=200 -FocalLength=35 -XResolution=72 \
    -YResolution=72 -ResolutionUnit=2 "$dir"/base?.jpg
  touch "$dir/.done"
}

# bench/out/photos-N/set: N photos IMG_00001.jpg ... in one folder. Every tenth
# has no date at all; every seventh was taken in the same second as the photo
# before it (a new second when that one is undated); the rest each have their
# own DateTimeOriginal (and the same CreateDate), 53 s apart. expected.txt
# lists the names ferrowyn-cli must leave.
make_set() {
  local n=$1
  local dir=$out/photos-$n
  [ -f "$dir/.done" ] && return
  log "generating $n photos in $dir"
  rm -rf "$dir" "$dir.tmp" && mkdir -p "$dir.tmp/set"
  # The dates are written while ExifTool copies the base pictures: one ExifTool
  # per half of the set, each reading its own argument file.
  TZ=UTC awk -v n="$n" -v d="$dir.tmp/set" -v b="$out/bases" -v a="$dir.tmp/args" \
    -v e="$dir.tmp/expected.txt" 'BEGIN {
      t0 = 1685606400   # 2023-06-01 08:00:00 UTC
      for (i = 1; i <= n; i++) {
        f = sprintf("%s/IMG_%05d.jpg", d, i); base = sprintf("%s/base%d.jpg", b, i % 4 + 1)
        args = a (i % 2)
        if (i % 10 == 0) {
          printf "-o\n%s\n%s\n-execute\n", f, base > args
          printf "IMG_%05d.jpg\n", i > e
          continue
        }
        s = (i % 7 == 0) ? i - 1 : i
        t = strftime("%Y:%m:%d %H:%M:%S", t0 + s * 53)
        printf "-DateTimeOriginal=%s\n-CreateDate=%s\n-o\n%s\n%s\n-execute\n", t, t, f, base > args
        name = strftime("%Y-%m-%d-%H_%M_%S", t0 + s * 53)
        k = seen[name]++
        printf "%s%s.jpg\n", name, (k ? "_" k : "") > e
      }
    }'
  exiftool -q -q -@ "$dir.tmp/args0" >/dev/null &
  exiftool -q -q -@ "$dir.tmp/args1" >/dev/null
  wait
  rm -f "$dir.tmp"/args?
  LC_ALL=C sort -o "$dir.tmp/expected.txt" "$dir.tmp/expected.txt"
  local made
  made=$(find "$dir.tmp/set" -type f | wc -l)
  [ "$made" -eq "$n" ] || { echo "fast_bench: made $made photos of $n" >&2; exit 2; }
  touch "$dir.tmp/.done"
  mv "$dir.tmp" "$dir"
}

help=$("$cli" --help 2>&1 || true)
per_file_option=0
grep -q -- '--per-file' <<<"$help" && per_file_option=1

# The folder form, when the help speaks of folders as arguments and a trial
# on three photos shows it renames them.
folder_form=0
if grep -Eq 'FOLDER|folders|or a folder|PATH\.\.\.' <<<"$help"; then
  make_bases
  make_set 200
  trial=$out/run/trial
  rm -rf "$trial" && mkdir -p "$trial"
  cp -a "$out"/photos-200/set/IMG_0000[1-3].jpg "$trial"/
  XDG_DATA_HOME=$out/data "$cli" --in-place "$trial" >/dev/null 2>&1 || true
  [ "$(find "$trial" -type f | grep -Ec "/${stamp#^}")" -eq 3 ] && folder_form=1
  rm -rf "$trial"
fi

# The peak of the summed resident memory of every process below process $1
# (ferrowyn-cli and its ExifTool session together), sampled every 50 ms, in KB.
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
ferrowyn_seconds=()   # "N seconds" of the ferrowyn-cli run at each size
notes=()

# Sets cmd and label: the command that renames the photos of the set of N in
# the current folder $dir with `tool`.
tool_command() {
  local tool=$1 n=$2 dir=$3
  label=$tool
  # Photos are named relative to the folder, to keep 20,000 of them well
  # within the argument limit.
  cmd=()
  local each=0
  case $tool in
    ferrowyn)
      label=ferrowyn-cli
      if [ "$folder_form" -eq 1 ]; then cmd=("$cli" --in-place "$dir"); else cmd=("$cli" --in-place); each=1; fi ;;
    per-file)
      if [ "$per_file_option" -eq 1 ]; then
        label='ferrowyn-cli --per-file'; cmd=("$cli" --per-file --in-place)
      else
        label='ferrowyn-cli (default)'; cmd=("$cli" --in-place)
      fi
      each=1 ;;
    exiftool) cmd=(exiftool '-FileName<DateTimeOriginal' -d '%Y-%m-%d-%H_%M_%S%%-c.%%e' "$dir") ;;
    exiv2) cmd=(exiv2 -F -r '%Y-%m-%d-%H_%M_%S' mv); each=1 ;;
    jhead) cmd=(jhead -n%Y-%m-%d-%H_%M_%S); each=1 ;;
  esac
  # The photos one by one as arguments; beyond the argument limit (200,000
  # photos) through xargs, which starts the tool as often as it must.
  if [ "$each" -eq 1 ]; then
    if [ "$n" -gt 50000 ]; then
      cmd=(bash -c 'printf "%s\0" ./*.jpg | xargs -0 "$@"' bash "${cmd[@]}")
    else
      cmd+=(./*.jpg)
    fi
  fi
}

# The system calls a photo that `tool` makes on a fresh copy of the set of N
# (strace -c -f, every process of the run); "-" without strace.
count_calls() {
  local tool=$1 n=$2 dir=$out/run/calls-$1-$2
  command -v strace >/dev/null 2>&1 || { echo -; return; }
  rm -rf "$dir" && mkdir -p "$out/run" && cp -a "$out/photos-$n/set" "$dir"
  local cmd=() label
  (
    cd "$dir"
    tool_command "$tool" "$n" "$dir"
    rm -rf "$out/data"
    XDG_DATA_HOME=$out/data strace -c -f -o "$dir.strace" "${cmd[@]}" </dev/null >/dev/null 2>&1 || true
  )
  awk -v n="$n" '$NF == "total" { printf "%.1f", $4 / n; found = 1 } END { if (!found) printf "-" }' "$dir.strace"
  rm -rf "$dir" "$dir.strace"
}

# Times one tool once on a fresh, cache-warm copy of the set of N photos and
# leaves the outcome in row, row_seconds and row_state.
run_tool() {
  local tool=$1 n=$2 label=$1
  local set=$out/photos-$n/set dir=$out/run/$1-$n logs=$out/run/$1-$n.log
  rm -rf "$dir" "$logs" && mkdir -p "$out/run" "$logs"
  cp -a "$set" "$dir"
  find "$dir" -type f -exec cat {} + >/dev/null
  sync
  cd "$dir"
  local cmd=()
  tool_command "$tool" "$n" "$dir"
  log "timing $label on $n photos"
  local start end rc=0 load
  load=$(cut -d' ' -f1 /proc/loadavg)
  start=$(date +%s.%N)
  # ferrowyn-cli keeps the journal of each run under the bench's own folder.
  rm -rf "$out/data"
  XDG_DATA_HOME=$out/data /usr/bin/time -v -o "$logs/time" timeout -s INT "$limit" "${cmd[@]}" \
    </dev/null >"$logs/stdout" 2>"$logs/stderr" &
  local timed=$! sampler=
  case $tool in ferrowyn | per-file) tree_peak "$timed" >"$logs/tree" & sampler=$! ;; esac
  wait "$timed" || rc=$?
  end=$(date +%s.%N)
  local tree=-
  [ -n "$sampler" ] && wait "$sampler" && tree=$(awk '{printf "%.1f", $1 / 1024}' "$logs/tree")
  cd "$root"
  local seconds rss total named state=ok
  seconds=$(echo "$end - $start" | bc -l)
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$logs/time")
  total=$(find "$dir" -type f | wc -l)
  named=$(find "$dir" -type f -printf '%f\n' | grep -Ec "$stamp" || true)
  local dated=$((n - n / 10))
  if [ "$rc" -eq 124 ] || grep -q 'Command terminated by signal' "$logs/time"; then
    state="stopped after ${limit} s"
  elif [ "$tool" = ferrowyn ] || [ "$tool" = per-file ]; then
    # Only exit status 0 (all renamed) or 1 (some undated) may end a good run.
    if [ "$rc" -gt 1 ]; then
      state="FAILED (exit $rc)"
    elif [ "$named" -ne "$dated" ]; then
      state="FAILED ($named of $dated dated renamed)"
    elif ! diff -q <(find "$dir" -type f -printf '%f\n' | LC_ALL=C sort) "$out/photos-$n/expected.txt" >/dev/null; then
      state="FAILED (names differ from the expected ones)"
    fi
  elif [ "$named" -lt "$dated" ]; then
    state="only $named of $dated dated renamed"
  fi
  [ "$total" -eq "$n" ] || state="LOST $((n - total)) FILES; $state"
  # A stopped run did not finish the set in the time it had: its rate is
  # below N over that time, whatever it renamed before it was stopped.
  local rate
  rate=$(printf '%.1f' "$(echo "$n / $seconds" | bc -l)")
  [[ $state == stopped* ]] && rate="<$rate"
  row="$label|$n|$seconds|$rate|$rss|$tree|$named|$((n - named))|$load|$state"
  row_seconds=$seconds
  row_state=$state
  rm -rf "$dir"
  log "  $label: $(printf '%.2f' "$seconds") s, $named stamp names, $state"
}

# Times one tool on the set of N photos: a short run up to $repeat times, each
# on a fresh copy, keeping the fastest, since one short run on a shared
# machine says little; a run that fails the checks is the one that counts.
# Appends a row to results.
time_tool() {
  local tool=$1 n=$2 best='' best_seconds=0 runs
  for ((runs = 1; runs <= repeat; runs++)); do
    run_tool "$tool" "$n"
    if [ "$row_state" != ok ]; then
      best=$row best_seconds=$row_seconds
      break
    fi
    if [ -z "$best" ] || [ "$(echo "$row_seconds < $best_seconds" | bc)" -eq 1 ]; then
      best=$row best_seconds=$row_seconds
    fi
    [ "$(echo "$row_seconds < $repeat_below" | bc)" -eq 1 ] || break
  done
  [ "$runs" -le "$repeat" ] || runs=$repeat
  # System calls a photo, counted on the smallest set only (strace slows a run).
  local calls=-
  [ "$n" = "${sizes[0]}" ] && calls=$(count_calls "$tool" "$n")
  results+=("$best|$runs|$calls")
  [ "$tool" = ferrowyn ] && [ "$row_state" = ok ] && ferrowyn_seconds+=("$n $best_seconds")
  return 0
}

make_bases
for n in "${sizes[@]}"; do
  make_set "$n"
  for tool in "${tools[@]}"; do time_tool "$tool" "$n"; done
done
if [ "$per_file_n" -gt 0 ]; then
  make_set "$per_file_n"
  # The fast run on the same photos gives the per-file row its ratio.
  [[ " ${sizes[*]} " == *" $per_file_n "* ]] || time_tool ferrowyn "$per_file_n"
  time_tool per-file "$per_file_n"
  [ "$per_file_option" -eq 1 ] ||
    notes+=("ferrowyn-cli has no --per-file option yet: the per-file row timed its default run")
fi
[ "$folder_form" -eq 1 ] && notes+=("ferrowyn-cli was given the folder") ||
  notes+=("ferrowyn-cli was given the photos one by one (no folder argument found)")

ratio_to_ferrowyn() {
  local n=$1 seconds=$2 entry
  for entry in "${ferrowyn_seconds[@]}"; do
    [ "${entry%% *}" = "$n" ] && { printf '%.3g' "$(echo "$seconds / ${entry#* }" | bc -l)"; return; }
  done
  printf '%s' -
}

{
  echo "fast_bench on commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
  echo "ExifTool $(exiftool -ver), $(exiv2 --version | head -n1), $(jhead -V)"
  for note in "${notes[@]}"; do echo "note: $note"; done
  echo "t/t(ferrowyn): the tool's seconds over ferrowyn-cli's on the same N (above 1: ferrowyn-cli is faster)"
  echo "peak RSS: the largest single process of the run (/usr/bin/time -v), in MB"
  echo "stamped: files left with a date name; unrenamed: the others (every tenth photo of a set is undated)"
  echo "all MB: ferrowyn-cli and its ExifTool together, their summed RSS sampled every 50 ms"
  echo "load: the machine's 1-minute load average when the run started"
  echo "runs: times the tool ran on a fresh copy; the row is the fastest (runs under ${repeat_below} s repeat)"
  echo "calls: system calls a photo (strace -c -f on a fresh copy of the smallest set; - elsewhere)"
  printf '%-26s %6s %9s %9s %13s %7s %7s %8s %10s %6s %4s %6s  %s\n' tool N seconds files/s 't/t(ferrowyn)' \
    'RSS MB' 'all MB' stamped unrenamed load runs calls check
  for row in "${results[@]}"; do
    IFS='|' read -r label n seconds rate rss tree named left load state runs calls <<<"$row"
    printf '%-26s %6d %9.2f %9s %13s %7s %7s %8d %10d %6s %4s %6s  %s\n' "$label" "$n" "$seconds" "$rate" \
      "$(ratio_to_ferrowyn "$n" "$seconds")" "$rss" "$tree" "$named" "$left" "$load" "$runs" "$calls" "$state"
  done
} | tee "$out/results-$(date -u +%Y%m%dT%H%M%S).txt"
exit
}
