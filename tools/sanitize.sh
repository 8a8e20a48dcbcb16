#!/usr/bin/env bash
# Builds test programs with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs them (offscreen). Default: the window's tests,
# which read cursor files, style sheets, dropped data and stored settings.
#   bash tools/sanitize.sh [TEST...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tst_form1 tst_form1_list tst_form1_samples tst_form1_run)
bash "$root/tools/setup.sh"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$root/build-sanitize" -j"$(nproc)" --target "${tests[@]}"
# Leak checking is off: the toolkit's font and platform caches live until exit.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
for t in "${tests[@]}"; do
  "$root/build-sanitize/tests/$t"
done
