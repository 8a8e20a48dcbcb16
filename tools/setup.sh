#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need, when it is missing.
# Safe to run again: it only calls apt-get for packages that are not installed.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libsodium-dev libxxhash-dev libimage-exiftool-perl util-linux procps time bc)
# The window: the fonts it is laid out for, what tools/screenshot.sh and the
# window tests on an X display of their own (Xvfb, xdotool, a window manager
# that places and frames it, and a desktop theme to turn dark) need.
packages+=(fonts-liberation2 xvfb x11-utils imagemagick xdotool openbox qt6-gtk-platformtheme)
# The Debian package (tools/package.sh, tools/check-package.sh) and the checks
# of the manual pages, the completion, the menu entry and the AppStream entry.
packages+=(dpkg-dev file lintian man-db groff-base bash-completion desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
