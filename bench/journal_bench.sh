#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times what the run journal costs (a line flushed to disk after every rename
# or copy) and how long an undo takes, on N files in a temporary folder on the
# disk of FOLDER (default: the temporary folder).
# Usage: bench/journal_bench.sh [N] [FOLDER]   (default: 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
base=${2:-${TMPDIR:-/tmp}}
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target ferrowyn-journal-bench >/dev/null
work=$(mktemp -d "$base/journal-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/build/ferrowyn-journal-bench" "$work" "$n"
