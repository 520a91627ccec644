#!/usr/bin/env bash
# Cross-builds the toolkit-free core and its unit tests for arm64 in
# build-arm64/ and runs them under qemu-user (tests labelled "slow" are left
# to the native run). SIMD paths that have no arm64 form take their portable twin.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${RS_CROSS_PKGS[@]}"
build_rowsmith arm64 >/dev/null
ctest --preset arm64 -j"$(nproc)"
