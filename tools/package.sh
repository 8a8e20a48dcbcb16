#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package dist/ferrowyn_<version>_<arch>.deb: installs what
# is missing, builds the two programs as Release with Debian's hardening flags
# in build-package/ (the tests and benchmarks are not built), and lets cpack
# install them stripped under /usr and pack them. tools/check-package.sh
# checks the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"
bash "$root/tools/setup.sh"
umask 022

# The flags Debian builds its packages with: fortified functions, stack
# protection, read-only relocations bound at start. No debug information:
# the programs are stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=$(sed -E 's/(^| )-g( |$)/ /g; s/(^| )-O2( |$)/ /g' <<<"$cxxflags")
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$root" -B "$build" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DFERROWYN_PROGRAM_DIR=lib/ferrowyn \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the package holds; installing does not build the rest.
cmake --build "$build" -j"$(nproc)" --target ferrowyn ferrowyn-cli ferrowyn_resources ferrowyn_docs

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
mkdir -p "$root/dist"
for deb in "$build"/*.deb; do
    rm -f "$root/dist/$(basename "$deb" | sed 's/_.*//')"_*.deb
    cp "$deb" "$root/dist/"
    echo "$root/dist/$(basename "$deb")"
done
