#!/usr/bin/env bash
# Installs what is missing, checks the format, builds in build/ and runs every
# test through ctest; then the sanitizer run, the fuzz targets, the arm64 core
# tests and a build of the benchmark programs, so that they keep up with the
# code (RS_HARDENING=0 skips those four).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" "${RS_RUN_PKGS[@]}" "${RS_TEST_PKGS[@]}"
scripts/check-format.sh
build_rowsmith default >/dev/null
ctest --preset default -j"$(nproc)"
if [ "${RS_HARDENING:-1}" != 0 ]; then
    scripts/sanitize.sh
    scripts/fuzz.sh "${RS_FUZZ_SECONDS:-60}"
    scripts/cross-arm64.sh
    echo "Benchmark programs build in $(build_rowsmith bench)"
fi
