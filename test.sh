#!/usr/bin/env bash
# Installs what is missing, builds in build/ and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" "${RS_TEST_PKGS[@]}"
scripts/check-format.sh
build_rowsmith build
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
[ "${RS_HARDENING:-1}" = 0 ] || { ../scripts/sanitize.sh && ../scripts/fuzz.sh "${RS_FUZZ_SECONDS:-60}"; }
