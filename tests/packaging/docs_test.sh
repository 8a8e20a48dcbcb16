#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the files a desktop and a packager read: the manual pages render
# without a warning and document exactly the options that each program's
# --help shows; the completions offer them; the menu entry and the AppStream
# entry validate cleanly.
# Usage: docs_test.sh PACKAGING_SOURCE_DIR PACKAGING_BINARY_DIR PROGRAM_DIR
set -uo pipefail
source_dir=$1 binary_dir=$2 program_dir=$3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The long options a --help text lists ("  -h, --help   Show ...").
help_options() {
    grep -oE '^  (-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*' | sort -u
}

# The options a manual page's OPTIONS section describes (.TP, then the option).
page_options() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$1" | grep -A1 '^\.TP' | grep -oE '\\-\\-[a-z][a-z\\-]*' |
        sed 's/\\//g' | sort -u
}

check_page() {
    local program=$1 help=$2 page="$binary_dir/man/$1.1"
    [ -s "$page" ] || { fail "$page was not built"; return; }
    [ -s "$page.gz" ] || fail "$page.gz was not built"
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
    grep -q '@[A-Z_]*@' "$page" && fail "$program.1 has a value left unfilled: $(grep -o '@[A-Z_]*@' "$page" | head -1)"
    local missing extra
    missing=$(comm -23 <(help_options <<<"$help") <(page_options "$page"))
    extra=$(comm -13 <(help_options <<<"$help") <(page_options "$page"))
    [ -z "$missing" ] || fail "$program.1 does not describe" $missing
    [ -z "$extra" ] || fail "$program.1 describes options that --help does not show:" $extra
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
        grep -q "^\.SH \"\?$section\"\?\$" "$page" || fail "$program.1 has no $section section"
    done
    grep -q 'Quenwick/Ferrowyn/journal' "$page" || fail "$program.1 does not say where the journals are"
    echo "ok: $program.1"
}

help=$("$program_dir/ferrowyn-cli" --help) || fail "ferrowyn-cli --help failed"
check_page ferrowyn-cli "$help"
for example in '\-\-dry\-run' '\-\-undo' '\-\-list\-runs'; do
    sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$binary_dir/man/ferrowyn-cli.1" | grep -qF -- "$example" ||
        fail "ferrowyn-cli.1 has no example with $example"
done
# The exit statuses that --help gives.
for status in 0 1 2; do
    sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$binary_dir/man/ferrowyn-cli.1" | grep -qx "\.B $status" ||
        fail "ferrowyn-cli.1 does not explain exit status $status"
done

# Both completions offer every option that --help shows.
for completion in completion/ferrowyn-cli.bash completion/_ferrowyn-cli; do
    for option in $(help_options <<<"$help"); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$source_dir/$completion" || fail "$completion does not offer $option"
    done
done
echo "ok: completion options"

# The window program: its --help, when it has one, is checked the same way;
# a program without --help would open its window and be stopped here.
if [ -x "$program_dir/ferrowyn" ]; then
    window_help=$(QT_QPA_PLATFORM=offscreen timeout 10 "$program_dir/ferrowyn" --help 2>/dev/null)
    if [ $? -eq 0 ] && grep -q -- '--version' <<<"$window_help"; then
        check_page ferrowyn "$window_help"
        for completion in completion/ferrowyn.bash completion/_ferrowyn; do
            for option in $(help_options <<<"$window_help"); do
                grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$source_dir/$completion" ||
                    fail "$completion does not offer $option"
            done
        done
        echo "ok: window completion options"
    else
        echo "note: ferrowyn has no --help to compare its page with; checking the page alone"
        check_page ferrowyn $'  -h, --help\n  --version'
    fi
fi

if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$source_dir/org.quenwick.Ferrowyn.desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    echo "ok: desktop entry"
else
    fail "desktop-file-validate is not installed (desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate --no-net --no-color "$source_dir/org.quenwick.Ferrowyn.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $out"
    grep -qE '^[EW]:' <<<"$out" && fail "appstreamcli validate: $out"
    echo "ok: AppStream entry"
else
    fail "appstreamcli is not installed (appstream)"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
