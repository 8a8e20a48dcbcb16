#!/usr/bin/env bash
# Builds when needed, then runs the command-line renamer with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" >&2
exec "$root/build/app/ferrowyn-cli" "$@"
