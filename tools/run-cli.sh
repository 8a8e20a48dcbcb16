#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds when needed, then runs the command-line renamer with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" >&2
exec "$root/build/app/ferrowyn-cli" "$@"
