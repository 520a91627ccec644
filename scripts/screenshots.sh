#!/usr/bin/env bash
# Retakes the README's screenshots (docs/*.png) with the end-to-end suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" "${RS_TEST_PKGS[@]}"
build_rowsmith default >/dev/null
for scenario in screenshots charsets_cp932 charsets_bytes progress_cancel; do
    tests/e2e/run.sh "$PWD/build/rowsmith" "$scenario" "$PWD/docs"
done
