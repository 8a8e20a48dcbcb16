#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the bash completion of ferrowyn-cli (and of ferrowyn, the window)
# as bash does on a Tab press and checks what it offers.
# Usage: completion_test.sh CLI_COMPLETION_FILE [WINDOW_COMPLETION_FILE]
set -uo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
window_script=
[ $# -ge 2 ] && window_script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "bash-completion is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos/Holiday 2019" "$work/data/Quenwick/Ferrowyn/journal"
: >"$work/photos/IMG_0001.jpg"
: >"$work/photos/notes.txt"
: >"$work/data/Quenwick/Ferrowyn/journal/20261213-074310-720-00.journal"
: >"$work/data/Quenwick/Ferrowyn/journal/20261212-101010-001-00.journal"
: >"$work/data/Quenwick/Ferrowyn/journal/stray.txt"

failures=0

# complete LINE: what a Tab at the end of LINE offers, one per line, sorted.
complete_line() {
    (
        cd "$work/photos" || exit 1
        export HOME="$work" XDG_DATA_HOME="$work/data"
        # shellcheck disable=SC1090
        source "$bash_completion" && source "$script" && { [ -z "$window_script" ] || source "$window_script"; }
        COMP_LINE=$1
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        if [ "${COMP_WORDS[0]}" = ferrowyn ]; then
            _ferrowyn ferrowyn "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        else
            _ferrowyn_cli ferrowyn-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        fi
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}

# expect LINE EXPECTED...: the offers are exactly EXPECTED.
expect() {
    local line=$1
    shift
    local got want
    got=$(complete_line "$line")
    want=$(printf '%s\n' "$@" | sort)
    if [ "$got" != "$want" ]; then
        printf 'FAIL: "%s"\n  offered:  %s\n  expected: %s\n' "$line" "$(echo $got)" "$(echo $want)" >&2
        failures=$((failures + 1))
    else
        printf 'ok: "%s"\n' "$line"
    fi
}

journal="$work/data/Quenwick/Ferrowyn/journal"
expect 'ferrowyn-cli --' \
    --output --in-place --format --ext --per-file --companions --no-companions --burst-order --shift --dry-run \
    --format-output --undo --list-runs --list-cameras --help --version --
expect 'ferrowyn-cli --list-cameras --' --ext --help --version --
expect 'ferrowyn-cli --in-place --shift ' ''
expect 'ferrowyn-cli --in-place --burst-order ' shot list
expect 'ferrowyn-cli --in-place --burst-order=l' list
expect 'ferrowyn-cli --in-place --d' --dry-run
expect 'ferrowyn-cli --in-place --u' ''
expect 'ferrowyn-cli --in-place --dry-run --format-output ' text tsv
expect 'ferrowyn-cli --in-place --dry-run --format-output t' text tsv
expect 'ferrowyn-cli --in-place --dry-run --format-output=t' text tsv
expect 'ferrowyn-cli --ext ' jpg jpeg "'*'"
expect 'ferrowyn-cli --output ' 'Holiday 2019'
expect 'ferrowyn-cli --in-place ' 'Holiday 2019' IMG_0001.jpg notes.txt
expect 'ferrowyn-cli --in-place I' IMG_0001.jpg
expect 'ferrowyn-cli --in-place -- --' ''
expect 'ferrowyn-cli --undo ' "$journal/20261212-101010-001-00.journal" "$journal/20261213-074310-720-00.journal" \
    'Holiday 2019'
expect "ferrowyn-cli --undo $journal/20261213" "$journal/20261213-074310-720-00.journal"
expect 'ferrowyn-cli --undo ~/data/Quenwick/Ferrowyn/journal/20261212' '~/data/Quenwick/Ferrowyn/journal/20261212-101010-001-00.journal'
expect 'ferrowyn-cli --undo --' ''
expect 'ferrowyn-cli --list-runs ' ''
expect 'ferrowyn-cli --format ' ''

if [ -n "$window_script" ]; then
    expect 'ferrowyn --' --per-file --help --version --
    expect 'ferrowyn --p' --per-file
    expect 'ferrowyn ' 'Holiday 2019' IMG_0001.jpg notes.txt
    expect 'ferrowyn --per-file I' IMG_0001.jpg
    expect 'ferrowyn -- --' ''
    expect 'ferrowyn --version ' ''
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures completion case(s) failed" >&2
    exit 1
fi
