#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the layers of the tree: a file includes only from its own folder
# and from folders on lower floors, and only platform/ makes system calls
# (or includes the system's headers for them). Prints each breach; exits 1
# when there is one. Tests and benchmarks may reach anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floor of each folder, from the ground up. Folders on one floor do
# not include each other.
floor_of() {
  case "$1" in
    platform) echo 0 ;;
    naming | scan) echo 1 ;;
    filelist) echo 2 ;;
    rename/dates | rename/journal) echo 3 ;;
    rename) echo 4 ;;
    app/samples | app/preview | app/undo | app/cli) echo 5 ;;
    app/window) echo 6 ;;
    app) echo 7 ;;
    *) echo "" ;;
  esac
}

status=0
posix='#include <(unistd\.h|fcntl\.h|dirent\.h|signal\.h|csignal|termios\.h|pwd\.h|poll\.h|sys/[a-z_]+\.h)>'
calls='(^|[^A-Za-z0-9_:])::(open|close|read|pread|write|stat|lstat|fstat|fstatat|rename|renameat2|unlink|link|mkdir|rmdir|access|flock|fsync|fdatasync|kill|isatty|sigaction|pipe|dup2|fcntl|realpath|opendir|readdir|lseek|ftruncate|chmod|fchmod|futimens|getpid|geteuid|umask)\('
while IFS= read -r file; do
  folder=$(dirname "$file")
  own=$(floor_of "$folder")
  if [ -z "$own" ]; then
    echo "$file: folder $folder has no floor in tools/check-layers.sh"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=$(dirname "$included")
    [ "$target" = "$folder" ] && continue
    floor=$(floor_of "$target")
    if [ -z "$floor" ] || [ "$floor" -ge "$own" ]; then
      echo "$file: includes $included, which is not on a floor below $folder"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ "$folder" != platform ]; then
    if grep -Eq "$posix" "$file" || grep -Eq "$calls" "$file"; then
      echo "$file: system calls belong in platform/"
      status=1
    fi
  fi
done < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/\|^bench/')
exit $status
