#!/usr/bin/env bash
# Builds the Debian package into build-package/: ./scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" dpkg-dev fakeroot
if [ ! -f build-package/build.ninja ]; then
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
fi
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
for deb in build-package/rowsmith_*.deb; do
    echo "$deb"
    dpkg-deb -f "$deb" Depends Recommends Suggests
done
