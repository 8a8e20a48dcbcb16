#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test (offscreen, no display needed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Includes run only down the floors, and only platform/ makes system calls.
bash "$root/tools/check-layers.sh"
bash "$root/tools/build.sh"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"

# The in-process date reader parses photos: its test (edge cases and
# thousands of damaged files) runs again under AddressSanitizer and
# UndefinedBehaviorSanitizer, building only that test and what it links.
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROWYN_SANITIZE=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$(nproc)" --target tst_jpegdate tst_jpegdate_corpus
for t in tst_jpegdate tst_jpegdate_corpus; do
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen "$root/build-sanitize/tests/$t"
done

# The Debian package: a Release build of its own in build-package/, packed
# into dist/, then lintian and a trial of the programs in a throw-away root.
bash "$root/tools/package.sh"
bash "$root/tools/check-package.sh"
