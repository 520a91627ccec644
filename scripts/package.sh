#!/usr/bin/env bash
# Builds the Debian package into build-package/: ./scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" dpkg-dev fakeroot
build_rowsmith package >/dev/null
(cd build-package && cpack -G DEB)
for deb in build-package/rowsmith_*.deb; do
    echo "$deb"
    dpkg-deb -f "$deb" Depends Recommends Suggests
done
