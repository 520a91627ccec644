#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts the editor: ./run.sh [FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
. scripts/deps.sh
ensure_packages "${RS_BUILD_PKGS[@]}" "${RS_RUN_PKGS[@]}"
build_rowsmith default >/dev/null
cd "$OLDPWD"
exec "$here/build/rowsmith" "$@"
