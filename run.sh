#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts the editor: ./run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}"
build_rowsmith build >/dev/null
cd "$OLDPWD"
exec "$(dirname "$0")/build/rowsmith" "$@"
