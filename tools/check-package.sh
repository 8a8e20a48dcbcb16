#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a package made by tools/package.sh (default: the newest in dist/):
# lintian reports no error and no warning; apt could install it here; and,
# unpacked into a throw-away root with dpkg -x, ferrowyn-cli shows its
# version and previews, makes and takes back the rename of a generated photo,
# the window starts, the manual pages render, the completion loads, and the
# AppStream entry, menu entry and icons validate together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
deb=${1:-$(ls -t "$root"/dist/ferrowyn_*.deb 2>/dev/null | head -1)}
[ -f "$deb" ] || { echo "check-package: no package; make one with bash tools/package.sh" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
echo "check-package: $deb"

work=$(mktemp -d)
window_pid=
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }
die() { echo "check-package: FAILED: $*" >&2; exit 1; }

step "lintian"
# Informational tags are shown too; the README's packaging section explains
# the ones that remain.
lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2) || die "lintian found errors or warnings"

step "dependencies"
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; die "apt could not install the package"; }
dpkg-deb -f "$deb" Depends

step "unpacked into $work/root"
dpkg -x "$deb" "$work/root"
usr="$work/root/usr"
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
for program in ferrowyn ferrowyn-cli; do
    [ -x "$usr/bin/$program" ] || die "no /usr/bin/$program"
    file -L "$usr/bin/$program" | grep -q 'stripped' || die "$program is not an ELF program"
    file -L "$usr/bin/$program" | grep -q 'not stripped' && die "$program is not stripped"
done
for file in lib/ferrowyn/HAND-M.CUR lib/ferrowyn/drag.ico lib/ferrowyn/x/o.cjs lib/ferrowyn/Samples/IMG_2041.jpg \
    share/doc/ferrowyn/copyright share/doc/ferrowyn/changelog.Debian.gz \
    share/icons/hicolor/scalable/apps/org.quenwick.Ferrowyn.svg; do
    [ -s "$usr/$file" ] || die "no /usr/$file"
done

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$HOME"
cli="$usr/bin/ferrowyn-cli"

step "ferrowyn-cli --version"
got=$("$cli" --version)
echo "$got"
[ "$got" = "ferrowyn-cli $version" ] || die "expected \"ferrowyn-cli $version\""

step "a rename with a generated photo: preview, run, undo"
photos="$work/photos"
mkdir -p "$photos"
convert -size 96x64 gradient:skyblue-seagreen "$photos/IMG_0001.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2021:07:04 10:20:30' "$photos/IMG_0001.jpg"
preview=$("$cli" --in-place --dry-run --format-output tsv "$photos")
printf '%s\n' "$preview"
[ "$preview" = "$(printf 'rename\t%s\t%s' "$photos/IMG_0001.jpg" "$photos/2021-07-04-10_20_30.jpg")" ] ||
    die "unexpected preview"
"$cli" --in-place "$photos" 2>/dev/null || die "the rename failed"
[ -f "$photos/2021-07-04-10_20_30.jpg" ] && [ ! -e "$photos/IMG_0001.jpg" ] || die "the photo was not renamed"
"$cli" --undo >/dev/null 2>&1 || die "the undo failed"
[ -f "$photos/IMG_0001.jpg" ] && [ ! -e "$photos/2021-07-04-10_20_30.jpg" ] || die "the rename was not taken back"
ls "$photos"

step "the window starts"
# Offscreen, with no display; a window that started keeps running until stopped.
QT_QPA_PLATFORM=offscreen "$usr/bin/ferrowyn" "$photos" >"$work/window.log" 2>&1 &
window_pid=$!
sleep 3
kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log" >&2; die "the window program ended at once"; }
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=

# Its --version, where it has one; without, the window opens and is stopped.
window_version=$(QT_QPA_PLATFORM=offscreen timeout 10 "$usr/bin/ferrowyn" --version 2>/dev/null) && status=0 || status=$?
if [ "$status" -eq 0 ]; then
    echo "$window_version"
    [ "$window_version" = "ferrowyn $version" ] || die "expected \"ferrowyn $version\""
elif [ "$status" -eq 124 ]; then
    echo "ferrowyn has no --version: its window opened"
else
    die "ferrowyn --version failed ($status)"
fi

step "manual pages"
for page in ferrowyn ferrowyn-cli; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || die "$page.1: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" 2>/dev/null | col -b)
    grep -q -- '--version' <<<"$text" || die "$page.1 does not render"
    echo "$page.1 ok"
done

step "bash completion"
completion="$usr/share/bash-completion/completions/ferrowyn-cli"
offered=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_WORDS=(ferrowyn-cli --in-place --dry-run --format-output ""); COMP_CWORD=4
    COMP_LINE="ferrowyn-cli --in-place --dry-run --format-output "; COMP_POINT=${#COMP_LINE}
    _ferrowyn_cli ferrowyn-cli "" --format-output; echo "${COMPREPLY[*]}"' _ "$completion")
echo "--format-output: $offered"
[ "$offered" = "text tsv" ] || die "the completion does not offer text and tsv"
offered=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_WORDS=(ferrowyn --p); COMP_CWORD=1; COMP_LINE="ferrowyn --p"; COMP_POINT=${#COMP_LINE}
    _ferrowyn ferrowyn --p ferrowyn; echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/ferrowyn")
echo "ferrowyn --p: $offered"
[ "$offered" = "--per-file" ] || die "the window's completion does not offer --per-file"

step "desktop entry, AppStream entry and icons"
desktop-file-validate "$usr/share/applications/org.quenwick.Ferrowyn.desktop"
appstreamcli validate-tree --no-net --no-color "$work/root" | tee "$work/appstream.log"
grep -qE '^[EW]:' "$work/appstream.log" && die "AppStream validation warned"

echo "check-package: all checks passed"
